#pragma once

#include "recording/recordingview.h"
#include "ui/measurements.h"

#include <optional>
#include <QPoint>
#include <QString>
#include <QWidget>

class QAction;
class QCheckBox;
class QComboBox;
class QLabel;
class QLineEdit;
class QMenu;
class QProgressBar;
class QPushButton;
class QTableWidget;
class QTimer;

namespace wavelo::ui {
struct FileDialogs;
class RecordingPlot;

// The window "Aufzeichnung ansehen": one recording file, the whole span at once, zoomed and
// panned down to single records, read with two cursors and the "Messwerte" beside the picture,
// and taken along as a recording of its rows or as a picture. A file without an index that
// fits gets one built here in slices on the event loop, so neither the window nor the device
// link stalls; the build can be cancelled and then leaves no index. A span's rows are saved by
// a worker for the same reason.
class RecordingBrowser : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBrowser(QWidget* parent = nullptr);
    ~RecordingBrowser() override;

    // Where the save dialogs come from; without them nothing is saved through the buttons.
    void setFileDialogs(const FileDialogs* dialogs) { m_dialogs = dialogs; }
    // Opens the file, folder or FOLDER/NAME (RecordingView::open); its picture follows at
    // once, or once its indexes are built. Its journal's events become markers.
    void open(const QString& path);
    recording::RecordingView& view() { return m_view; }
    RecordingPlot* plot() const { return m_plot; }
    // What the window tells of the file: its rows, the index's notice or why it cannot be shown.
    QString statusText() const;
    bool building() const { return m_view.building(); }
    void cancelBuild();
    // Jumps to a typed UTC time ("2026-01-01 12:00:00.000", ISO 8601, or a time of the day
    // shown); false, with a message, when the text is no time.
    bool jumpTo(const QString& text);
    void showAll();
    // The voltage axis: "fest 0–5 V" or "folgt den Daten".
    void setFollowsData(bool on);

    // What the read-out and the saved rows cover: from cursor A to B (both included, in
    // either order) when both are set, else the span in view.
    std::pair<qint64, qint64> chosenSpan() const;
    bool cursorsChosen() const;
    // The read-out as the window shows it; statistics in counts rather than volts.
    Measurements measurements(bool counts);
    bool countsShown() const;
    // The read-out as the clipboard takes it.
    QString measurementsText();
    void copyMeasurements();

    // Asks for a file and saves the chosen span's rows as a recording, or the view as a PNG
    // picture with its cursors and markers.
    void saveRowsChosen();
    void savePictureChosen();
    // Starts saving the chosen span's rows to `path`; false when a save is still running or
    // nothing is open. saveFinished() tells how it ended.
    bool saveRows(const QString& path);
    bool savePicture(const QString& path);
    bool saving() const { return m_saving; }

    // The UTC time a text names; a time without a date is on `day`'s date.
    static std::optional<qint64> parseUtcTime(const QString& text, qint64 dayMs);

signals:
    // The picture shows the file (or why not): its open or its build is over.
    void opened();
    // The rows' save is over; false with the reason in the status.
    void saveFinished(bool ok);

private:
    struct SaveJob;

    void buildSlice();
    void showOpened();
    void showSpan();
    void refreshMeasurements();
    void setStatus(const QString& text);
    void showMenu(const QPoint& at);
    void rowsSaved(const SaveJob& job);
    // Whether `path` is the file shown or its index, which a save must not replace; then the
    // status says so.
    bool savesOverRecording(const QString& path);
    // "messung_2026-01-01_12-00-00.csv" beside the file, after the span's first time.
    QString suggestedPath(const QString& suffix) const;

    recording::RecordingView m_view;
    const FileDialogs* m_dialogs = nullptr;
    RecordingPlot* m_plot;
    QPushButton* m_allButton;
    QLineEdit* m_timeEdit;
    QPushButton* m_jumpButton;
    QComboBox* m_yAxisBox;
    QPushButton* m_saveRowsButton;
    QPushButton* m_savePictureButton;
    QLabel* m_spanLabel;
    QProgressBar* m_progress;
    QPushButton* m_cancelButton;
    QLabel* m_statusLabel;
    QTimer* m_buildTimer;
    // Follows a recording being written while the window is open.
    QTimer* m_followTimer;
    void follow();
    // The markers of the journals beside the files shown, read again as they grow.
    void loadMarkers();
    QString openedText() const;
    QTableWidget* m_cursorTable;
    QLabel* m_statisticsLabel;
    QTableWidget* m_statisticsTable;
    QTableWidget* m_inputsTable;
    QLabel* m_noteLabel;
    QCheckBox* m_countsCheck;
    QPushButton* m_copyButton;
    QMenu* m_menu;
    QAction* m_cursorAAction;
    QAction* m_cursorBAction;
    QAction* m_removeCursorsAction;
    QAction* m_copyAction;
    QAction* m_saveRowsAction;
    QAction* m_savePictureAction;
    QPoint m_menuPlace;
    // What the journal beside the file told, for the status.
    QString m_journalNote;
    bool m_saving = false;
};

} // namespace wavelo::ui
