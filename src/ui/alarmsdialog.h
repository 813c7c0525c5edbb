#pragma once

#include <functional>
#include <QDialog>

class QLabel;
class QLineEdit;
class QPushButton;
class QTableWidget;
class QTimer;

namespace wavelo::workbench {
class AlarmWatch;
}

namespace wavelo::ui {

// A problem label under a text field: wraps, and leaves the dialog its width whatever it says.
void keepWidth(QLabel* problem);

// "Bedingungen…": the bench's alarms in their text form with their last firing, edited one line
// at a time. A changed list goes to the bench at once and, through `store`, to the settings
// file; a text that is no alarm is refused with its place and reason and changes nothing.
class AlarmsDialog : public QDialog {
    Q_OBJECT
public:
    using Store = std::function<void(const QStringList& texts)>;
    AlarmsDialog(workbench::AlarmWatch& alarms, Store store, QWidget* parent = nullptr);

    // For tests: the controls by role.
    QLineEdit* textEdit() const { return m_edit; }
    QTableWidget* table() const { return m_table; }
    QLabel* problemLabel() const { return m_problem; }

    // Adds the edit line's text as a new alarm, or replaces the selected one with it.
    bool addAlarm();
    bool replaceAlarm();
    void removeAlarm();

protected:
    void showEvent(QShowEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;

private:
    static constexpr int FiringsRefreshMs = 200;
    void refresh();
    void refreshFirings();
    void onSelection();
    // The edit line's alarm, or nothing (the problem shown).
    bool takeText(int replacing);

    workbench::AlarmWatch& m_alarms;
    Store m_store;
    QTableWidget* m_table;
    QLineEdit* m_edit;
    QLabel* m_problem;
    QPushButton* m_addButton;
    QPushButton* m_replaceButton;
    QPushButton* m_removeButton;
    QPushButton* m_acknowledgeButton;
    QTimer* m_firingsDue;
};

} // namespace wavelo::ui
