#include "ui/coloursettings.h"

#include "settings/inifile.h"
#include "widgets/colourcombobox.h"

#include <QComboBox>

namespace wavelo::ui {

ColourSettings::ColourSettings(QString section, QComboBox* selector, widgets::ColourComboBox* box,
                               std::vector<ColourTarget> targets, std::vector<int> restoreOrder)
    : m_section(std::move(section)), m_selector(selector), m_box(box),
      m_targets(std::move(targets)), m_restoreOrder(std::move(restoreOrder)) {
}

void ColourSettings::showTarget() {
    const int i = m_selector->currentIndex();
    if (i < 0 || i >= int(m_targets.size()))
        return;
    m_box->selectColour(m_targets[std::size_t(i)].current());
}

void ColourSettings::applyColour(const QString& settingsPath) {
    const int i = m_selector->currentIndex();
    if (i < 0 || i >= int(m_targets.size()))
        return;
    const ColourTarget& target = m_targets[std::size_t(i)];
    target.apply(m_box->selectedColour());
    settings::IniFile(settingsPath).writeInteger(m_section, target.key, m_box->selectedIndex());
}

QString ColourSettings::restore(const QString& settingsPath) {
    QString firstError;
    const settings::IniFile ini(settingsPath);
    for (int i : m_restoreOrder) {
        const ColourTarget& target = m_targets[std::size_t(i)];
        m_selector->setCurrentIndex(i);
        m_box->setSelectedIndex(ini.readInteger(m_section, target.key, target.defaultIndex));
        try {
            applyColour(settingsPath);
        } catch (const settings::SettingsWriteError& e) {
            if (firstError.isEmpty())
                firstError = e.message();
        }
    }
    return firstError;
}

} // namespace wavelo::ui
