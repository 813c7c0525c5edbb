#include "ui/triggercontrol.h"

#include "conditions/alarmtext.h"
#include "settings/inifile.h"
#include "traces/swepttrace.h"
#include "ui/errorreporter.h"
#include "ui/triggerdialog.h"
#include "widgets/formbuilders.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

namespace wavelo::ui {

TriggerControl::TriggerControl(workbench::SweepTrigger& trigger, const traces::SweptTrace& trace,
                               QCheckBox* continuousCheck, settings::Recorder recorder,
                               const QString& name, QWidget* panel, const QRect& place,
                               QMenu* chartMenu)
    : QObject(panel), m_trigger(trigger), m_trace(trace), m_continuousCheck(continuousCheck),
      m_recorder(recorder), m_name(name),
      m_button(widgets::makeButton(panel, QStringLiteral("Tri&gger…"), place)),
      m_menuEntry(new QAction(QStringLiteral("Trigger…"), chartMenu)) {
    setObjectName(QStringLiteral("trigger"));
    m_button->setObjectName(QStringLiteral("triggerButton"));
    m_menuEntry->setObjectName(QStringLiteral("triggerAction"));
    chartMenu->addSeparator();
    chartMenu->addAction(m_menuEntry);
    showState();
    connect(&m_trace, &traces::SweptTrace::recordingChanged, this, &TriggerControl::showState);
}

void TriggerControl::attach(ErrorReporter& errors, const QString& settingsPath) {
    m_settingsPath = settingsPath;
    connectGuarded(errors, m_button, &QPushButton::clicked, this, &TriggerControl::onClicked);
    connectGuarded(errors, m_menuEntry, &QAction::triggered, this, &TriggerControl::onClicked);
}

void TriggerControl::onClicked() {
    TriggerDialog dialog(m_name, m_trigger.settings(), m_button->window());
    if (dialog.exec() == QDialog::Accepted)
        apply(dialog.settings());
}

void TriggerControl::apply(const workbench::TriggerSettings& settings) {
    m_trigger.set(settings);
    showState();
    settings::StoredTrigger stored;
    stored.mode = triggerModeName(settings.mode);
    stored.condition =
        settings.condition ? conditions::conditionText(*settings.condition) : QString();
    stored.preTriggerPercent = settings.preTriggerPercent;
    settings::writeTrigger(settings::IniFile(m_settingsPath), m_recorder, stored);
}

QString TriggerControl::restore() {
    const settings::StoredTrigger stored =
        settings::readTrigger(settings::IniFile(m_settingsPath).snapshot(), m_recorder);
    workbench::TriggerSettings read;
    read.preTriggerPercent = stored.preTriggerPercent;
    QString problem;
    if (const auto mode = triggerModeNamed(stored.mode))
        read.mode = *mode;
    else
        problem = QStringLiteral("Betriebsart \"%1\" ist nicht bekannt.").arg(stored.mode);
    if (problem.isEmpty() && !stored.condition.isEmpty()) {
        try {
            read.condition = conditions::parseCondition(stored.condition);
        } catch (const conditions::AlarmTextError& e) {
            problem = QStringLiteral("\"%1\": %2").arg(stored.condition, e.message());
        }
    }
    if (problem.isEmpty())
        problem = workbench::triggerProblem(read);
    if (!problem.isEmpty())
        return QStringLiteral("%1: Trigger nicht übernommen: %2").arg(m_name, problem);
    m_trigger.set(read);
    showState();
    return {};
}

void TriggerControl::showState() {
    const workbench::TriggerSettings& s = m_trigger.settings();
    const bool recording = m_trace.recording();
    m_button->setEnabled(!recording);
    m_menuEntry->setEnabled(!recording);
    m_continuousCheck->setEnabled(s.mode == traces::TriggerMode::Auto);
    QString tip = QStringLiteral("Trigger: %1").arg(triggerModeName(s.mode));
    if (s.condition)
        tip += QStringLiteral(", %1, Vortrigger %2 %")
                   .arg(conditions::conditionText(*s.condition))
                   .arg(s.preTriggerPercent);
    m_button->setToolTip(tip);
}

} // namespace wavelo::ui
