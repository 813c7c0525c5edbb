#pragma once

#include "recording/recordingview.h"

#include <optional>
#include <QString>
#include <QWidget>

class QLabel;
class QLineEdit;
class QProgressBar;
class QPushButton;
class QTimer;

namespace wavelo::ui {
class RecordingPlot;

// The window "Aufzeichnung ansehen": one recording file, the whole span at once, zoomed and
// panned down to single records. A file without an index that fits gets one built here in
// slices on the event loop, so neither the window nor the device link stalls; the build can be
// cancelled and then leaves no index.
class RecordingBrowser : public QWidget {
    Q_OBJECT
public:
    explicit RecordingBrowser(QWidget* parent = nullptr);
    ~RecordingBrowser() override;

    // Opens the file, folder or FOLDER/NAME (RecordingView::open); its picture follows at
    // once, or once its indexes are built.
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

    // The UTC time a text names; a time without a date is on `day`'s date.
    static std::optional<qint64> parseUtcTime(const QString& text, qint64 dayMs);

signals:
    // The picture shows the file (or why not): its open or its build is over.
    void opened();

private:
    void buildSlice();
    void showOpened();
    void showSpan();
    void setStatus(const QString& text);

    recording::RecordingView m_view;
    RecordingPlot* m_plot;
    QPushButton* m_allButton;
    QLineEdit* m_timeEdit;
    QPushButton* m_jumpButton;
    QLabel* m_spanLabel;
    QProgressBar* m_progress;
    QPushButton* m_cancelButton;
    QLabel* m_statusLabel;
    QTimer* m_buildTimer;
    // Follows a recording being written while the window is open.
    QTimer* m_followTimer;
    void follow();
    QString openedText() const;
};

} // namespace wavelo::ui
