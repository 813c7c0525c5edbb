#pragma once

#include "workbench/benchsettings.h"

#include <optional>
#include <QRect>
#include <QString>
#include <QWidget>

class QCheckBox;
class QLabel;
class QPushButton;
class QTableWidget;

namespace wavelo::settings {
class SettingsStore;
}

namespace wavelo::ui {
class ChartInspector;
struct MeasurementTable;

// The "Messwerte" window of one recorder page: the values at the cursors and the statistics
// between them, following the chart while it is open. It is no dialog: the chart stays usable
// beside it. Its place is kept in the settings file, in the recorder's section.
class MeasurementsWindow : public QWidget {
    Q_OBJECT
public:
    // The inspector must outlive the window. `keptPlace`: where the window was last, as read at
    // start; its new place is written through `store` (nullptr: nowhere). `offersCounts`: the
    // statistics may be shown in counts instead of volts.
    MeasurementsWindow(ChartInspector* inspector, const QString& recorderName,
                       workbench::Recorder recorder, const settings::SettingsStore* store,
                       std::optional<QRect> keptPlace, bool offersCounts, QWidget* parent);
    ~MeasurementsWindow() override;

    // Shows the window in front, at its kept place the first time.
    void showInFront();
    // Whether the statistics are in counts.
    bool counts() const;
    // The read-out and statistics as the clipboard takes them.
    QString text() const;

    // A table for a read-out, and its texts set; the recording browser shows its read-out in
    // the same tables.
    static QTableWidget* makeTable(QWidget* parent);
    static void fill(QTableWidget* table, const MeasurementTable& rows);

protected:
    void hideEvent(QHideEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void refresh();
    void storePlace() const;
    void restorePlace();

    ChartInspector* m_inspector;
    // Where the place is kept; nullptr: nowhere.
    const settings::SettingsStore* m_store;
    workbench::Recorder m_recorder;
    std::optional<QRect> m_keptPlace;
    bool m_placed = false;
    QLabel* m_spanLabel;
    QTableWidget* m_cursorTable;
    QTableWidget* m_statisticsTable;
    QLabel* m_noteLabel;
    QCheckBox* m_countsCheck;
    QPushButton* m_copyButton;
};

} // namespace wavelo::ui
