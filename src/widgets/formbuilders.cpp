#include "widgets/formbuilders.h"

#include "widgets/livelabel.h"
#include "widgets/qtcolour.h"

#include <algorithm>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLabel>
#include <QPainter>
#include <QPaintEvent>
#include <QPixmap>
#include <QPushButton>
#include <QStyleOptionGroupBox>

namespace wavelo::widgets {

namespace {
constexpr char DefaultButtonProperty[] = "waveloDefaultButton";
constexpr int RowHeight = 21;

// The style draws a group box's frame from a picture it looks up in the resources on every
// paint, and a box that holds a live value is painted with every screen refresh. This box keeps
// its painting until its size, state, title or look changes.
class CachedGroupBox : public QGroupBox {
public:
    using QGroupBox::QGroupBox;

protected:
    void paintEvent(QPaintEvent* event) override {
        QStyleOptionGroupBox option;
        initStyleOption(&option);
        const qreal ratio = devicePixelRatioF();
        if (m_cache.isNull() || m_cacheSize != size() || m_ratio != ratio ||
            m_state != option.state || m_title != option.text) {
            m_cache = QPixmap(size() * ratio);
            m_cache.setDevicePixelRatio(ratio);
            m_cache.fill(Qt::transparent);
            QPainter painter(&m_cache);
            // What a painter on the widget itself would start with.
            painter.setFont(font());
            painter.setPen(palette().color(foregroundRole()));
            painter.setBrush(palette().brush(backgroundRole()));
            style()->drawComplexControl(QStyle::CC_GroupBox, &option, &painter, this);
            m_cacheSize = size();
            m_ratio = ratio;
            m_state = option.state;
            m_title = option.text;
        }
        QPainter painter(this);
        const QRect area = event->rect();
        painter.drawPixmap(QRectF(area), m_cache,
                           QRectF(QPointF(area.topLeft()) * ratio, QSizeF(area.size()) * ratio));
    }

    void changeEvent(QEvent* event) override {
        m_cache = QPixmap(); // palette, font, style, enabled state: all change the picture
        QGroupBox::changeEvent(event);
    }

private:
    QPixmap m_cache;
    QSize m_cacheSize;
    qreal m_ratio = 0;
    QStyle::State m_state;
    QString m_title;
};
} // namespace

QGroupBox* makeGroupBox(QWidget* parent, const QString& title, const QRect& place) {
    auto* g = new CachedGroupBox(title, parent);
    g->setGeometry(place);
    return g;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QPoint& place) {
    auto* l = new QLabel(text, parent);
    // Plain text: no rich-text guess on every change of a label that shows live values.
    l->setTextFormat(Qt::PlainText);
    l->move(place);
    l->adjustSize();
    return l;
}

QLabel* makeLabel(QWidget* parent, const QString& text, const QRect& place) {
    auto* l = new QLabel(text, parent);
    l->setTextFormat(Qt::PlainText);
    l->setGeometry(place);
    return l;
}

void holdSize(QLabel* label) {
    label->setFixedSize(label->size());
}

QLabel* makeLiveLabel(QWidget* parent, const QString& text, const QRect& place) {
    auto* l = new LiveLabel(text, parent);
    l->setGeometry(place);
    holdSize(l);
    return l;
}

QComboBox* makeComboBox(QWidget* parent, const QRect& place, const QStringList& items,
                        bool editable) {
    auto* c = new QComboBox(parent);
    c->setEditable(editable);
    // Typed text is used as it stands; Enter must not add it to the presets.
    c->setInsertPolicy(QComboBox::NoInsert);
    c->addItems(items);
    c->setGeometry(place.x(), place.y(), place.width(),
                   place.height() > 0 ? place.height() : RowHeight);
    return c;
}

QPushButton* makeButton(QWidget* parent, const QString& caption, const QRect& place) {
    auto* b = new QPushButton(caption, parent);
    b->setGeometry(place);
    b->setAutoDefault(false);
    return b;
}

QCheckBox* makeCheckBox(QWidget* parent, const QString& caption, const QRect& place, bool checked) {
    auto* c = new QCheckBox(caption, parent);
    // Our fonts run wider than the ones the places were made for: never cut a caption.
    c->setGeometry(place.x(), place.y(), std::max(place.width(), c->sizeHint().width()),
                   place.height());
    c->setChecked(checked);
    return c;
}

void nameObjects(std::initializer_list<std::pair<QObject*, const char*>> objects) {
    for (const auto& [object, name] : objects)
        object->setObjectName(QLatin1StringView(name));
}

void setBold(QWidget* w) {
    QFont f = w->font();
    f.setBold(true);
    w->setFont(f);
}

QFont makeFont(const QStringList& families, int pixelSize, bool bold, bool italic) {
    QFont f;
    f.setFamilies(families);
    f.setPixelSize(pixelSize);
    f.setBold(bold);
    f.setItalic(italic);
    return f;
}

void setTextColor(QWidget* w, colours::StoredColour color) {
    QPalette pal = w->palette();
    pal.setColor(QPalette::WindowText, toQColor(color));
    pal.setColor(QPalette::Text, toQColor(color));
    w->setPalette(pal);
}

void makeDefaultButton(QPushButton* button) {
    button->setProperty(DefaultButtonProperty, true);
}

bool isDefaultButton(const QWidget* w) {
    return w && w->property(DefaultButtonProperty).toBool();
}

} // namespace wavelo::widgets
