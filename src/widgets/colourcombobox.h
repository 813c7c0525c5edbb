#pragma once

#include "colours/storedcolour.h"

#include <QComboBox>

namespace wavelo::widgets {

// A drop-down list of the named colours of the colour list, each shown as a swatch beside its
// text. colourChosen reports only the user's changes of the selected entry; selecting from code is
// silent, so that showing a colour never counts as choosing it.
class ColourComboBox : public QComboBox {
    Q_OBJECT
public:
    explicit ColourComboBox(QWidget* owner = nullptr);

    // The selected entry, -1 when none is.
    int selectedIndex() const { return currentIndex(); }
    // An index outside the list leaves no entry selected.
    void setSelectedIndex(int index);
    // The colour of the selected entry; the value of "Scroll Bar" when none is selected.
    colours::StoredColour selectedColour() const;
    // Selects the first entry with this colour, or none when no entry has it.
    void selectColour(colours::StoredColour c);

signals:
    void colourChosen();

protected:
    bool event(QEvent* event) override;

private:
    // Selecting through the base class would bypass the guard that keeps code changes silent.
    using QComboBox::setCurrentIndex;
    using QComboBox::setCurrentText;

    void indexChanged();
    void makeSwatches();

    bool m_settingFromCode = false;
};

} // namespace wavelo::widgets
