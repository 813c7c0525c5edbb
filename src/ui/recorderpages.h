#pragma once

#include "workbench/benchsettings.h"

#include <memory>
#include <optional>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QMenu;
class QProgressBar;
class QPushButton;
class QToolButton;

namespace wavelo::settings {
class SettingsStore;
}

namespace wavelo::traces {
class BitTrace;
class SweptTrace;
class TimeTrace;
struct TimeBaseRow;
class XyTrace;
} // namespace wavelo::traces

namespace wavelo::workbench {
class SweepTrigger;
}

namespace wavelo::widgets {
class ColourComboBox;
class ChartWidget;
} // namespace wavelo::widgets

namespace wavelo::ui {
class BitChartView;
class ChartInspector;
class ColourSettings;
class MeasurementsWindow;
class ErrorReporter;
struct FileDialogs;
class TriggerControl;
class TyChartView;
class XyChartView;

// What the three recorder pages share: a chart filling the page above a bottom panel of
// controls, a copy menu opened from the chart and from the flat "&=" button, and the colour
// settings. Each page draws the trace it is given through a chart view of its own, and owns the
// handlers of its controls; the window sees only what it wires.
class RecorderPage : public QWidget {
    Q_OBJECT
public:
    ~RecorderPage() override;

    // Wires the page's controls, every handler through the error reporter; colours are kept in
    // the settings store, which must outlive the page.
    virtual void attach(ErrorReporter& errors, const settings::SettingsStore& store);
    // Applies the page's colours as the settings file held them at start-up and writes each
    // back; returns the message of the first failed write, if any.
    QString applyColours(const workbench::ColourIndexes& stored);
    // Where the page asks for the file to save to; must outlive the page.
    void setFileDialogs(const FileDialogs* dialogs) { m_dialogs = dialogs; }
    // The chart runs its paint cycle now, so its recorder has redrawn the stored data into it
    // before a picture of the window is taken.
    void paintChart();
    // Pause, cursors, zoom and measurements of the page's chart.
    ChartInspector* inspector() const { return m_inspector; }
    // The "Messwerte" window, once it was opened.
    MeasurementsWindow* measurementsWindow() const { return m_measurementsWindow; }
    // Where the "Messwerte" window first opens, as the settings read at start have it.
    void setMeasurementsPlace(std::optional<QRect> place) { m_measurementsPlace = place; }

signals:
    // "Kopieren als Bild": a picture of the whole window.
    void pictureRequested();
    // The page asks for a polling interval, through the track bar or directly.
    void trackBarPositionRequested(int position);
    void pollingIntervalRequested(int ms);

protected:
    RecorderPage(int panelHeight, const QString& pictureCaption, const QString& textCaption,
                 QWidget* parent);
    widgets::ChartWidget* chart() const { return m_chart; }
    QWidget* panel() const { return m_panel; }
    // The chart's menu, from its right click and the "&=" button.
    QMenu* chartMenu() const { return m_menu; }
    // The flat "&=" button at its place on the bottom panel.
    void makeMenuButton(const QRect& place);
    // The records the chart shows as tab-separated rows for the clipboard: a paused picture's,
    // not those of the sweep running on behind it.
    virtual QString exportText() const = 0;
    // The header line of the CSV file and the stem of its suggested name.
    virtual QString exportHeader() const = 0;
    virtual QString fileStem() const = 0;
    // The colour controls bound to the recorder's rows of the colour table.
    virtual std::unique_ptr<ColourSettings> bindColours() = 0;
    // The list of what a colour is for and the colour box, at their places on the bottom panel.
    void makeColourSelector(const QRect& place, const QStringList& targets);
    void makeColourBox(const QRect& place);
    QComboBox* colourSelector() const { return m_colourTargetBox; }
    widgets::ColourComboBox* colourBox() const { return m_colourBox; }
    // The page's chart is read through this inspector, a child of the page; `name` titles the
    // "Messwerte" window, whose place is kept in the recorder's section.
    void setInspector(ChartInspector* inspector, workbench::Recorder recorder, const QString& name,
                      bool offersCounts);

private:
    void onMeasurementsChosen();
    void onCopyMeasurementsChosen();
    // "Sichtbaren Bereich als CSV…": the records in view, in the page's CSV format.
    void onSaveVisibleChosen();
    void onMenuButtonClicked();
    void onCopyTextChosen();
    // "Speichern als CSV…": asks for a file, then writes the rows of the text copy with a
    // header line, atomically.
    void onSaveCsvChosen();
    void saveCsv(const QString& path) const;
    void onColourTargetChosen();
    void onColourChosen();

    const settings::SettingsStore* m_store = nullptr;
    std::unique_ptr<ColourSettings> m_colours;
    widgets::ChartWidget* m_chart;
    QWidget* m_panel;
    QMenu* m_menu;
    QAction* m_picture;
    QAction* m_text;
    QAction* m_csv;
    QToolButton* m_menuButton = nullptr;
    QComboBox* m_colourTargetBox = nullptr;
    widgets::ColourComboBox* m_colourBox = nullptr;
    const FileDialogs* m_dialogs = nullptr;
    QAction* m_pause;
    QAction* m_cursorA;
    QAction* m_cursorB;
    QAction* m_removeCursors;
    QAction* m_resetView;
    QAction* m_measurements;
    QAction* m_copyMeasurements;
    QAction* m_saveVisible;
    ChartInspector* m_inspector = nullptr;
    workbench::Recorder m_recorder = workbench::Recorder::Ty;
    QString m_recorderName;
    bool m_offersCounts = true;
    MeasurementsWindow* m_measurementsWindow = nullptr;
    // Where the "Messwerte" window stood, as read at start.
    std::optional<QRect> m_measurementsPlace;
};

// What the TY and bit pages share: a sweep over a time base with its Start button, time base
// list, "&Dauer" and trigger. Each page lays them out in its own order (the order is the tab
// order) through the make functions.
class SweptPage : public RecorderPage {
    Q_OBJECT
public:
    void attach(ErrorReporter& errors, const settings::SettingsStore& store) override;
    TriggerControl* trigger() const { return m_trigger; }

protected:
    // The trace must outlive the page.
    SweptPage(traces::SweptTrace* trace, int panelHeight, const QString& pictureCaption,
              const QString& textCaption, QWidget* parent);
    void makeStartButton(const QRect& place);
    void makeTimeBaseBox(const QRect& place, int selected);
    void makeContinuousCheck(const QRect& place);
    // After the check box, whose lock it keeps; its entry ends the chart's menu.
    void makeTrigger(workbench::SweepTrigger& trigger, workbench::Recorder recorder,
                     const QString& name, const QRect& place);
    QComboBox* timeBaseBox() const { return m_timeBaseBox; }
    // The button reads "Stop" while recording; the time base is locked then.
    virtual void showRecording(bool recording);
    // A sweep of that time base has just started.
    virtual void sweepStarted(const traces::TimeBaseRow& row);

private:
    void onStartClicked();
    void onTimeBaseChosen();

    traces::SweptTrace* m_sweptTrace;
    QPushButton* m_startButton = nullptr;
    QComboBox* m_timeBaseBox = nullptr;
    QCheckBox* m_continuousCheck = nullptr;
    TriggerControl* m_trigger = nullptr;
};

// "&TY-Schreiber": channel voltages over a sweep.
class TyPage : public SweptPage {
    Q_OBJECT
public:
    // The trace and its trigger must outlive the page.
    TyPage(traces::TimeTrace* trace, workbench::SweepTrigger* trigger, QWidget* parent = nullptr);
    // Points of the chosen sweep.
    int sweepPoints() const;

    void attach(ErrorReporter& errors, const settings::SettingsStore& store) override;

protected:
    QString exportText() const override;
    QString exportHeader() const override;
    QString fileStem() const override;
    std::unique_ptr<ColourSettings> bindColours() override;
    // The channel set is locked with the time base.
    void showRecording(bool recording) override;

private:
    void onChannelsChosen();

    traces::TimeTrace* m_trace;
    TyChartView* m_view;
    QComboBox* m_channelBox;
};

// "&XY-Schreiber": one channel against another.
class XyPage : public RecorderPage {
    Q_OBJECT
public:
    // The trace must outlive the page.
    explicit XyPage(traces::XyTrace* trace, QWidget* parent = nullptr);

    void attach(ErrorReporter& errors, const settings::SettingsStore& store) override;
    // The speed list shows its start item again.
    void showStartSpeed();

protected:
    QString exportText() const override;
    QString exportHeader() const override;
    QString fileStem() const override;
    std::unique_ptr<ColourSettings> bindColours() override;

private:
    void showRecording(bool recording);
    // The store gauge: its range is 0 to maximum. Before the first Start it stands as laid out,
    // full at 200; Start empties it to (8192, 0) and each stored point k sets (8192, 8192 - k).
    void showGauge(int maximum, int position);
    // The two volts labels show the trace's live point.
    void showLivePoint();
    void onStartClicked();
    void onSpeedChosen();

    traces::XyTrace* m_trace;
    XyChartView* m_view;
    QComboBox* m_speedBox;
    QPushButton* m_startButton;
    QLabel* m_xAxisLabel;
    QLabel* m_yAxisLabel;
    QLabel* m_xVoltsLabel;
    QLabel* m_yVoltsLabel;
    QComboBox* m_xChannelBox;
    QComboBox* m_yChannelBox;
    QProgressBar* m_fillBar;
    // The counts the volts labels show; none at first.
    std::optional<qint32> m_shownX;
    std::optional<qint32> m_shownY;
};

// "B&it-Schreiber": the eight inputs as logic traces.
class BitPage : public SweptPage {
    Q_OBJECT
public:
    // The trace and its trigger must outlive the page.
    BitPage(traces::BitTrace* trace, workbench::SweepTrigger* trigger, QWidget* parent = nullptr);

    // The time base list shows its start item again.
    void showStartTimeBase();

protected:
    QString exportText() const override;
    QString exportHeader() const override;
    QString fileStem() const override;
    std::unique_ptr<ColourSettings> bindColours() override;
    // One sample per point of the sweep, beyond the track bar's range where it must.
    void sweepStarted(const traces::TimeBaseRow& row) override;

private:
    traces::BitTrace* m_trace;
    BitChartView* m_view;
};

} // namespace wavelo::ui
