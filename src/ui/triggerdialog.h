#pragma once

#include "workbench/sweeptrigger.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QLineEdit;
class QSpinBox;

namespace wavelo::ui {

// "Trigger": how the TY or bit recorder starts its sweeps — the mode, the condition in the
// alarms' text form and the share of the sweep before the trigger. OK takes the settings only
// when they can start a sweep; otherwise the problem is shown and the dialog stays open.
class TriggerDialog : public QDialog {
    Q_OBJECT
public:
    TriggerDialog(const QString& recorderName, const workbench::TriggerSettings& shown,
                  QWidget* parent = nullptr);

    // The settings read at OK.
    const workbench::TriggerSettings& settings() const { return m_settings; }

    // For tests: the controls by role.
    QComboBox* modeBox() const { return m_mode; }
    QLineEdit* conditionEdit() const { return m_condition; }
    QSpinBox* preTriggerBox() const { return m_preTrigger; }
    QLabel* problemLabel() const { return m_problem; }

    void accept() override;

private:
    QComboBox* m_mode;
    QLineEdit* m_condition;
    QSpinBox* m_preTrigger;
    QLabel* m_problem;
    workbench::TriggerSettings m_settings;
};

} // namespace wavelo::ui
