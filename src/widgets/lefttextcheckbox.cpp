/*
 * Builds a check box with its caption wrapped on the left and its indicator at the right edge;
 * painting places both from indicatorRect, and clicks count anywhere on the widget.
 */
#include "widgets/formbuilders.h"

#include <QCheckBox>
#include <QPainter>
#include <QStyleOptionButton>

namespace wavelo::widgets {

namespace {
// Qt's check box draws its caption right of the box on one line; this one puts it left and
// wraps it, as the request switch of the connection page wants.
class LeftTextCheckBox : public QCheckBox {
public:
    using QCheckBox::QCheckBox;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        QStyleOptionButton option;
        initStyleOption(&option);
        const QRect indicator = indicatorRect();
        option.rect = indicator;
        style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &option, &p, this);
        // Four pixels stay free before the indicator: at width 120 with a 16-pixel indicator, it
        // starts at 104 and the text gets 100.
        const QRect textArea(0, 0, indicator.left() - 4, height());
        p.setPen(palette().color(isEnabled() ? QPalette::Active : QPalette::Disabled,
                                 QPalette::WindowText));
        p.drawText(textArea, Qt::AlignLeft | Qt::AlignVCenter | Qt::TextWordWrap, text());
        if (hasFocus()) {
            QStyleOptionFocusRect focus;
            focus.initFrom(this);
            focus.rect = textArea;
            style()->drawPrimitive(QStyle::PE_FrameFocusRect, &focus, &p, this);
        }
    }
    // The inherited test follows the style's own layout, which differs from what is painted here.
    bool hitButton(const QPoint& pos) const override { return rect().contains(pos); }

private:
    QRect indicatorRect() const {
        const int w = style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, this);
        const int h = style()->pixelMetric(QStyle::PM_IndicatorHeight, nullptr, this);
        return {width() - w, (height() - h) / 2, w, h};
    }
};
} // namespace

QCheckBox* makeLeftTextCheckBox(QWidget* parent, const QString& caption, const QRect& place,
                                bool checked) {
    auto* box = new LeftTextCheckBox(caption, parent);
    box->setGeometry(place);
    // Set before the caller has the pointer, so handlers it connects to the box afterwards don't
    // see this initial change.
    box->setChecked(checked);
    return box;
}

} // namespace wavelo::widgets
