#pragma once

#include "settings/windowsettings.h"
#include "workbench/sweeptrigger.h"

#include <QObject>
#include <QString>

class QAction;
class QCheckBox;
class QMenu;
class QPushButton;
class QWidget;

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
                   QCheckBox* continuousCheck, settings::Recorder recorder, const QString& name,
                   QWidget* panel, const QRect& place, QMenu* chartMenu);

    void attach(ErrorReporter& errors, const QString& settingsPath);
    QPushButton* button() const { return m_button; }

    // Takes the settings for the next start and keeps them in the settings file. Throws with
    // the problem for settings that cannot start a sweep.
    void apply(const workbench::TriggerSettings& settings);
    // The section's trigger as stored; a text that is not a trigger is told in the returned
    // message and leaves Auto without a condition.
    QString restore();

private:
    void onClicked();
    void showState();

    workbench::SweepTrigger& m_trigger;
    const traces::SweptTrace& m_trace;
    QCheckBox* m_continuousCheck;
    settings::Recorder m_recorder;
    QString m_name;
    QPushButton* m_button;
    QAction* m_menuEntry;
    QString m_settingsPath;
};

} // namespace wavelo::ui
