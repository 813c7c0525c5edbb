#pragma once

#include "settings/windowsettings.h"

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

namespace wavelo::traces {
class BitTrace;
class TimeTrace;
class XyTrace;
} // namespace wavelo::traces

namespace wavelo::widgets {
class ColourComboBox;
class ChartWidget;
} // namespace wavelo::widgets

namespace wavelo::ui {
class BitChartView;
class ColourSettings;
class ErrorReporter;
struct FileDialogs;
class TyChartView;
class XyChartView;

// What the three recorder pages share: a chart filling the page above a bottom panel of
// controls, a copy menu opened from the chart and from the flat "&=" button, and the colour
// settings. Each page draws the trace it is given through a chart view of its own, and owns the
// handlers of its controls.
class RecorderPage : public QWidget {
    Q_OBJECT
public:
    ~RecorderPage() override;

    // Wires the page's controls, every handler through the error reporter; colours are kept in
    // the settings file.
    virtual void attach(ErrorReporter& errors, const QString& settingsPath);
    // Applies the page's colours as the settings file held them at start-up and writes each
    // back; returns the message of the first failed write, if any.
    QString applyColours(const settings::ColourIndexes& stored);

    void onMenuButtonClicked();
    void onCopyTextChosen();
    // "Speichern als CSV…": asks for a file, then saveCsv.
    void onSaveCsvChosen();
    // The rows of the text copy with a header line, written atomically to the file.
    void saveCsv(const QString& path) const;
    // Where the page asks for the file to save to; must outlive the page.
    void setFileDialogs(const FileDialogs* dialogs) { m_dialogs = dialogs; }
    void onColourTargetChosen();
    void onColourChosen();

    widgets::ChartWidget* chart() const { return m_chart; }
    QMenu* menu() const { return m_menu; }
    QAction* pictureAction() const { return m_picture; }
    QAction* textAction() const { return m_text; }
    QAction* csvAction() const { return m_csv; }
    QToolButton* menuButton() const { return m_menuButton; }

signals:
    // "Kopieren als Bild": a picture of the whole window.
    void pictureRequested();
    // The page asks for a polling interval, through the track bar or directly.
    void trackBarPositionRequested(int position);
    void pollingIntervalRequested(int ms);

protected:
    RecorderPage(int panelHeight, const QString& pictureCaption, const QString& textCaption,
                 QWidget* parent);
    QWidget* panel() const { return m_panel; }
    // The flat "&=" button at its place on the bottom panel.
    QToolButton* makeMenuButton(const QRect& place);
    // The records as tab-separated rows for the clipboard.
    virtual QString exportText() const = 0;
    // The header line of the CSV file and the stem of its suggested name.
    virtual QString exportHeader() const = 0;
    virtual QString fileStem() const = 0;
    // The colour controls bound to the recorder's rows of the colour table.
    virtual std::unique_ptr<ColourSettings> bindColours() = 0;
    virtual QComboBox* colourSelector() const = 0;
    virtual widgets::ColourComboBox* colourBox() const = 0;

private:
    QString m_settingsPath;
    std::unique_ptr<ColourSettings> m_colours;
    widgets::ChartWidget* m_chart;
    QWidget* m_panel;
    QMenu* m_menu;
    QAction* m_picture;
    QAction* m_text;
    QAction* m_csv;
    QToolButton* m_menuButton = nullptr;
    const FileDialogs* m_dialogs = nullptr;
};

// "&TY-Schreiber": channel voltages over a sweep.
class TyPage : public RecorderPage {
    Q_OBJECT
public:
    // The trace must outlive the page.
    explicit TyPage(traces::TimeTrace* trace, QWidget* parent = nullptr);
    // The button reads "Stop" while recording; the time base and channel set are locked then.
    void showRecording(bool recording);
    traces::TimeTrace* trace() const { return m_trace; }
    TyChartView* view() const { return m_view; }
    // Points of the chosen sweep.
    int sweepPoints() const;

    void attach(ErrorReporter& errors, const QString& settingsPath) override;
    void onStartClicked();
    void onTimeBaseChosen();
    void onChannelsChosen();

    widgets::ChartWidget* ytdiagram;
    QWidget* timeControls;
    QPushButton* startButton;
    QComboBox* timeBaseBox;
    QComboBox* channelBox;
    QCheckBox* continuousCheck;
    widgets::ColourComboBox* ytcolor;
    QComboBox* colourTargetBox;
    QToolButton* copyMenuButton;
    QMenu* copyMenu;
    QAction* copyPictureAction;
    QAction* copyTextAction;

protected:
    QString exportText() const override;
    QString exportHeader() const override;
    QString fileStem() const override;
    std::unique_ptr<ColourSettings> bindColours() override;
    QComboBox* colourSelector() const override { return colourTargetBox; }
    widgets::ColourComboBox* colourBox() const override { return ytcolor; }

private:
    traces::TimeTrace* m_trace;
    TyChartView* m_view;
};

// "&XY-Schreiber": one channel against another.
class XyPage : public RecorderPage {
    Q_OBJECT
public:
    // The trace must outlive the page.
    explicit XyPage(traces::XyTrace* trace, QWidget* parent = nullptr);
    void showRecording(bool recording);
    // The store gauge: its range is 0 to maximum. Before the first Start it stands as laid out,
    // full at 200; Start empties it to (8192, 0) and each stored point k sets (8192, 8192 - k).
    void showGauge(int maximum, int position);
    traces::XyTrace* trace() const { return m_trace; }
    XyChartView* view() const { return m_view; }

    void attach(ErrorReporter& errors, const QString& settingsPath) override;
    // xVoltsLabel and yVoltsLabel show the trace's live point.
    void showLivePoint();
    void onStartClicked();
    void onSpeedChosen();

    widgets::ChartWidget* xydiagram;
    QWidget* xyControls;
    QComboBox* speedBox;
    QPushButton* startButton;
    QLabel* xAxisLabel;
    QLabel* yAxisLabel;
    QLabel* xVoltsLabel;
    QLabel* yVoltsLabel;
    QComboBox* xChannelBox;
    QComboBox* yChannelBox;
    QProgressBar* fillBar;
    QComboBox* colourTargetBox;
    widgets::ColourComboBox* xycolor;
    QToolButton* copyMenuButton;
    QMenu* copyMenu;
    QAction* copyPictureAction;
    QAction* copyTextAction;

protected:
    QString exportText() const override;
    QString exportHeader() const override;
    QString fileStem() const override;
    std::unique_ptr<ColourSettings> bindColours() override;
    QComboBox* colourSelector() const override { return colourTargetBox; }
    widgets::ColourComboBox* colourBox() const override { return xycolor; }

private:
    traces::XyTrace* m_trace;
    XyChartView* m_view;
    // The counts xVoltsLabel and yVoltsLabel show; none at first.
    std::optional<qint32> m_shownX;
    std::optional<qint32> m_shownY;
};

// "B&it-Schreiber": the eight inputs as logic traces.
class BitPage : public RecorderPage {
    Q_OBJECT
public:
    // The trace must outlive the page.
    explicit BitPage(traces::BitTrace* trace, QWidget* parent = nullptr);
    void showRecording(bool recording);
    traces::BitTrace* trace() const { return m_trace; }
    BitChartView* view() const { return m_view; }

    void attach(ErrorReporter& errors, const QString& settingsPath) override;
    void onStartClicked();
    void onTimeBaseChosen();

    widgets::ChartWidget* ddiagram;
    QWidget* bitControls;
    QPushButton* startButton;
    QComboBox* timeBaseBox;
    QCheckBox* continuousCheck;
    QComboBox* colourTargetBox;
    widgets::ColourComboBox* ddcolor;
    QToolButton* copyMenuButton;
    QMenu* copyMenu;
    QAction* copyPictureAction;
    QAction* copyTextAction;

protected:
    QString exportText() const override;
    QString exportHeader() const override;
    QString fileStem() const override;
    std::unique_ptr<ColourSettings> bindColours() override;
    QComboBox* colourSelector() const override { return colourTargetBox; }
    widgets::ColourComboBox* colourBox() const override { return ddcolor; }

private:
    traces::BitTrace* m_trace;
    BitChartView* m_view;
};

} // namespace wavelo::ui
