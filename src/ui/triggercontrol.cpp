#include "ui/triggercontrol.h"

#include "conditions/alarmtext.h"
#include "settings/settingsstore.h"
#include "traces/swepttrace.h"
#include "ui/errorreporter.h"
#include "ui/triggerdialog.h"
#include "widgets/formbuilders.h"
#include "workbench/benchsettings.h"

#include <QAction>
#include <QCheckBox>
#include <QMenu>
#include <QPushButton>

namespace wavelo::ui {

TriggerControl::TriggerControl(workbench::SweepTrigger& trigger, const traces::SweptTrace& trace,
                               QCheckBox* continuousCheck, workbench::Recorder recorder,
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

void TriggerControl::attach(ErrorReporter& errors, const settings::SettingsStore& store) {
    m_store = &store;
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
    workbench::writeTrigger(*m_store, m_recorder, settings);
}

void TriggerControl::showState() {
    const workbench::TriggerSettings& s = m_trigger.settings();
    const bool recording = m_trace.recording();
    m_button->setEnabled(!recording);
    m_menuEntry->setEnabled(!recording);
    m_continuousCheck->setEnabled(s.mode == traces::TriggerMode::Auto);
    QString tip = QStringLiteral("Trigger: %1").arg(workbench::triggerModeName(s.mode));
    if (s.condition)
        tip += QStringLiteral(", %1, Vortrigger %2 %")
                   .arg(conditions::conditionText(*s.condition))
                   .arg(s.preTriggerPercent);
    m_button->setToolTip(tip);
}

} // namespace wavelo::ui
