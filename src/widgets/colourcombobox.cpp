#include "widgets/colourcombobox.h"

#include "colours/colourlist.h"
#include "widgets/qtcolour.h"

#include <QEvent>
#include <QPainter>
#include <QPixmap>
#include <QScopedValueRollback>

namespace wavelo::widgets {

namespace {

QPixmap swatch(colours::StoredColour c, QSize size) {
    QPixmap pm(size);
    pm.fill(Qt::transparent);
    QPainter p(&pm);
    const QRect frame(1, 1, size.width() - 3, size.height() - 3);
    p.setPen(Qt::black);
    p.setBrush(toQColor(c));
    p.drawRect(frame);
    if (c.isNone()) {
        // An empty box alone reads as a missing picture; the cross says "no colour".
        p.drawLine(frame.topLeft(), frame.bottomRight());
        p.drawLine(frame.bottomLeft(), frame.topRight());
    }
    return pm;
}

} // namespace

ColourComboBox::ColourComboBox(QWidget* owner) : QComboBox(owner) {
    for (const colours::ColourListEntry& e : colours::ColourList)
        addItem(QString::fromLatin1(e.text));
    // Nothing is chosen until the window restores a stored choice.
    setCurrentIndex(-1);
    makeSwatches();
    setMaxVisibleItems(100);
    connect(this, &QComboBox::currentIndexChanged, this, &ColourComboBox::indexChanged);
}

void ColourComboBox::setSelectedIndex(int index) {
    if (index < 0 || index >= colours::ColourListCount)
        index = -1;
    // Rolled back even when a slot on currentIndexChanged throws, or the box would stay deaf.
    const QScopedValueRollback guard(m_settingFromCode, true);
    setCurrentIndex(index);
}

colours::StoredColour ColourComboBox::selectedColour() const {
    const int i = currentIndex();
    if (i < 0 || i >= colours::ColourListCount)
        return colours::ColourOfNoEntry;
    return colours::ColourList[std::size_t(i)].colour;
}

void ColourComboBox::selectColour(colours::StoredColour c) {
    setSelectedIndex(colours::colourListIndexOf(c));
}

void ColourComboBox::indexChanged() {
    // Every index change that does not come from our own setters is the user's: a pick in the
    // popup, an arrow key, a typed letter or the wheel.
    if (!m_settingFromCode)
        emit colourChosen();
}

bool ColourComboBox::event(QEvent* event) {
    // System colour swatches follow the desktop's current colours. The application's palette
    // change does not reach changeEvent, and a box with a palette of its own gets no
    // PaletteChange for it, so both are caught here.
    if (event->type() == QEvent::ApplicationPaletteChange || event->type() == QEvent::PaletteChange)
        makeSwatches();
    return QComboBox::event(event);
}

void ColourComboBox::makeSwatches() {
    const QSize size = iconSize();
    for (int i = 0; i < colours::ColourListCount; ++i)
        setItemIcon(i, swatch(colours::ColourList[std::size_t(i)].colour, size));
}

} // namespace wavelo::widgets
