#pragma once

#include "colours/storedcolour.h"
#include "workbench/benchsettings.h"

#include <functional>
#include <QString>
#include <span>
#include <vector>

class QComboBox;

namespace wavelo::settings {
class SettingsStore;
}

namespace wavelo::widgets {
class ColourComboBox;
}

namespace wavelo::ui {

// How a recorder page reads and applies the colour behind one entry of its colour selector.
struct ColourAccess {
    std::function<colours::StoredColour()> current;
    std::function<void(colours::StoredColour)> apply;
};

// A recorder's pair of colour controls, the target selector and the colour box, bound to the
// recorder's rows of the colour table: selector entry i is row i, reached through access i.
class ColourSettings {
public:
    ColourSettings(workbench::Recorder recorder, QComboBox* selector, widgets::ColourComboBox* box,
                   std::vector<ColourAccess> access);

    // Shows the selected target's colour in the colour box; applies and writes nothing.
    void showTarget();
    // Applies the box's colour to the selected target and stores the box's index. Throws
    // SettingsWriteError when the write fails; the colour stays applied.
    void applyColour(const settings::SettingsStore& store);
    // Applies the stored indexes of the recorder's rows one entry after the other, the
    // background last so that the selector ends on it, and writes each index back as the box
    // took it. Returns the message of the first failed write (empty when all went well) and
    // goes on after it.
    QString restore(const workbench::ColourIndexes& stored, const settings::SettingsStore& store);

private:
    std::span<const workbench::ColourRow> m_rows;
    QComboBox* m_selector;
    widgets::ColourComboBox* m_box;
    std::vector<ColourAccess> m_access;
};

} // namespace wavelo::ui
