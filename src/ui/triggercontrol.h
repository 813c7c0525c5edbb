#pragma once

#include "workbench/benchsettings.h"
#include "workbench/sweeptrigger.h"

#include <QObject>
#include <QString>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QWidget;

namespace wavelo::settings {
class SettingsStore;
}

namespace wavelo::traces {
class SweptTrace;
}

namespace wavelo::ui {
class ErrorReporter;

// The "Trigger…" button of the TY or bit page, with its entry in the chart's menu (the button lies
// beyond the page's right edge at the window's starting size), and what it sets: the dialog, the
// bench's trigger and the recorder's section of the settings file. The button is locked while the
// recorder runs, as its time base is; "Dauer" only counts in Auto (Normal always waits for the next
// trigger, "Einzeln" always stops), so it is locked in the other modes.
class TriggerControl : public QObject {
    Q_OBJECT
public:
    // The trigger, its trace and the check box must outlive the control.
    TriggerControl(workbench::SweepTrigger& trigger, const traces::SweptTrace& trace,
                   QCheckBox* continuousCheck, workbench::Recorder recorder, const QString& name,
                   QWidget* panel, const QRect& place, QMenu* chartMenu);

    // The store keeps what the dialog sets; it must outlive the control.
    void attach(ErrorReporter& errors, const settings::SettingsStore& store);
    QPushButton* button() const { return m_button; }

    // Takes the settings for the next start and keeps them in the settings file. Throws with
    // the problem for settings that cannot start a sweep.
    void apply(const workbench::TriggerSettings& settings);
    // Shows the bench's trigger as it now is (after the settings were taken at start).
    void showState();

private:
    void onClicked();

    workbench::SweepTrigger& m_trigger;
    const traces::SweptTrace& m_trace;
    QCheckBox* m_continuousCheck;
    workbench::Recorder m_recorder;
    QString m_name;
    QPushButton* m_button;
    QAction* m_menuEntry;
    const settings::SettingsStore* m_store = nullptr;
};

} // namespace wavelo::ui
