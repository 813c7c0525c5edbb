#pragma once

#include "colours/storedcolour.h"

#include <functional>
#include <QString>
#include <vector>

class QComboBox;

namespace wavelo::widgets {
class ColourComboBox;
}

namespace wavelo::ui {

// One colour the user can choose for a recorder: where it is stored and how it is read and
// applied.
struct ColourTarget {
    QString key;
    int defaultIndex;
    std::function<colours::StoredColour()> current;
    std::function<void(colours::StoredColour)> apply;
};

// A recorder's pair of colour controls: the target selector and the colour box. Targets are
// listed in the selector's order; restoreOrder lists selector indexes in the order the start-up
// restores them (the background last, so the selector ends on it).
class ColourSettings {
public:
    ColourSettings(QString section, QComboBox* selector, widgets::ColourComboBox* box,
                   std::vector<ColourTarget> targets, std::vector<int> restoreOrder);

    // Shows the selected target's colour in the colour box; applies and writes nothing.
    void showTarget();
    // Applies the box's colour to the selected target and stores the box's index. Throws
    // SettingsWriteError when the write fails; the colour stays applied.
    void applyColour(const QString& settingsPath);
    // Restores every target from the settings file, writing each index back. Returns the
    // message of the first failed write (empty when all went well) and goes on after it.
    QString restore(const QString& settingsPath);

private:
    QString m_section;
    QComboBox* m_selector;
    widgets::ColourComboBox* m_box;
    std::vector<ColourTarget> m_targets;
    std::vector<int> m_restoreOrder;
};

} // namespace wavelo::ui
