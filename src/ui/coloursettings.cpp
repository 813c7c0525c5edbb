#include "ui/coloursettings.h"

#include "settings/settingsstore.h"
#include "widgets/colourcombobox.h"

#include <QComboBox>

namespace wavelo::ui {

ColourSettings::ColourSettings(workbench::Recorder recorder, QComboBox* selector,
                               widgets::ColourComboBox* box, std::vector<ColourAccess> access)
    : m_rows(workbench::colourRowsOf(recorder)), m_selector(selector), m_box(box),
      m_access(std::move(access)) {
    Q_ASSERT(m_access.size() == m_rows.size() && m_selector->count() == int(m_rows.size()));
}

void ColourSettings::showTarget() {
    const int i = m_selector->currentIndex();
    // An empty selector reports -1, which has to be caught before the cast to size_t would make it
    // a huge index.
    if (i < 0 || i >= int(m_access.size()))
        return;
    m_box->selectColour(m_access[std::size_t(i)].current());
}

void ColourSettings::applyColour(const settings::SettingsStore& store) {
    const int i = m_selector->currentIndex();
    if (i < 0 || i >= int(m_access.size()))
        return;
    m_access[std::size_t(i)].apply(m_box->selectedColour());
    workbench::writeColourIndex(store, m_rows[std::size_t(i)], m_box->selectedIndex());
}

QString ColourSettings::restore(const workbench::ColourIndexes& stored,
                                const settings::SettingsStore& store) {
    QString firstError;
    // Entries 1, 2, … and the background (entry 0) last.
    const std::size_t count = m_rows.size();
    for (std::size_t step = 1; step <= count; ++step) {
        const std::size_t entry = step % count;
        m_selector->setCurrentIndex(int(entry));
        m_box->setSelectedIndex(stored[workbench::colourRowIndex(m_rows[entry])]);
        try {
            applyColour(store);
        } catch (const settings::SettingsWriteError& e) {
            if (firstError.isEmpty())
                firstError = e.message();
        }
    }
    return firstError;
}

} // namespace wavelo::ui
