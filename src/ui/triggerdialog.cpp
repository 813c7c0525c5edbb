#include "ui/triggerdialog.h"

#include "conditions/alarmtext.h"
#include "ui/alarmsdialog.h"
#include "workbench/benchsettings.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace wavelo::ui {

namespace {
constexpr traces::TriggerMode Modes[] = {traces::TriggerMode::Auto, traces::TriggerMode::Normal,
                                         traces::TriggerMode::Single};
}

TriggerDialog::TriggerDialog(const QString& recorderName, const workbench::TriggerSettings& shown,
                             QWidget* parent)
    : QDialog(parent), m_mode(new QComboBox(this)), m_condition(new QLineEdit(this)),
      m_preTrigger(new QSpinBox(this)), m_problem(new QLabel(this)), m_settings(shown) {
    setWindowTitle(QStringLiteral("Trigger – %1").arg(recorderName));
    for (const traces::TriggerMode mode : Modes)
        m_mode->addItem(workbench::triggerModeName(mode));
    m_mode->setCurrentIndex(int(shown.mode));
    m_mode->setToolTip(
        QStringLiteral("Auto: ohne Bedingung sofort, sonst beim Trigger oder nach einem "
                       "Durchlauf ohne ihn\nNormal: ein Durchlauf bei jedem Trigger\nEinzeln: "
                       "ein Durchlauf beim nächsten Trigger, dann Stopp"));
    m_condition->setPlaceholderText(QStringLiteral("etwa: A steigt über 2,5 V hyst 0,1"));
    if (shown.condition)
        m_condition->setText(conditions::conditionText(*shown.condition));
    m_condition->setMinimumWidth(320);
    m_condition->setMaxLength(int(conditions::MaxAlarmTextLength));
    m_preTrigger->setRange(0, 100);
    m_preTrigger->setSuffix(QStringLiteral(" %"));
    m_preTrigger->setValue(shown.preTriggerPercent);
    m_problem->setWordWrap(true);
    m_problem->setStyleSheet(QStringLiteral("color: #b00000"));
    keepWidth(m_problem);

    auto* form = new QFormLayout;
    form->addRow(QStringLiteral("&Betriebsart:"), m_mode);
    form->addRow(QStringLiteral("B&edingung:"), m_condition);
    form->addRow(QStringLiteral("&Vortrigger:"), m_preTrigger);
    auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
    buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
    auto* layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_problem);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, &TriggerDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &TriggerDialog::reject);
}

void TriggerDialog::accept() {
    workbench::TriggerSettings read;
    read.mode = Modes[std::clamp(m_mode->currentIndex(), 0, 2)];
    read.preTriggerPercent = m_preTrigger->value();
    if (const QString text = m_condition->text().trimmed(); !text.isEmpty()) {
        try {
            read.condition = conditions::parseCondition(text);
        } catch (const conditions::AlarmTextError& e) {
            m_problem->setText(e.message());
            m_condition->setFocus();
            m_condition->setCursorPosition(int(e.position()));
            return;
        }
    }
    if (const QString problem = workbench::triggerProblem(read); !problem.isEmpty()) {
        m_problem->setText(problem);
        return;
    }
    m_settings = read;
    QDialog::accept();
}

} // namespace wavelo::ui
