#pragma once

#include "device/frame.h"
#include "settings/filelocations.h"
#include "settings/settingsstore.h"
#include "ui/errorreporter.h"
#include "ui/filedialogs.h"
#include "workbench/benchsettings.h"

#include <array>
#include <memory>
#include <QMainWindow>

class QLabel;
class QPushButton;
class QSplitter;

class WindowDriver;

namespace wavelo::device {
class DeviceSession;
struct LinkState;
class ReconnectPolicy;
} // namespace wavelo::device

namespace wavelo::widgets {
class ScreenPacer;
class WrappingTabWidget;
} // namespace wavelo::widgets

namespace wavelo::workbench {
class Workbench;
struct BenchSettings;
} // namespace wavelo::workbench

namespace wavelo::ui {
class AlarmsDialog;
class BitPage;
class ConnectionPage;
class LivePanel;
class RecorderPage;
class RecordingBrowser;
class TitlePage;
class TyPage;
class XyPage;

// The one window. It composes the pages and the right-hand panel, each of which owns its
// controls and their handlers, and wires what crosses from one to another, and the device
// session's news that belongs to no page (status line, error boxes), in one place.
class MainWindow : public QMainWindow {
    Q_OBJECT
    // Tests and benches read the window through the driver, and answer its file choices there.
    friend class ::WindowDriver;

public:
    // The window over a bench and the store of the settings it was configured from; both must
    // outlive it.
    MainWindow(workbench::Workbench& bench, const settings::SettingsStore& store,
               QWidget* parent = nullptr);
    // A window with a bench and a store of its own, for tests, benches and tools: programPath
    // names the program file, and the settings and log files lie beside it.
    explicit MainWindow(const QString& programPath, QWidget* parent = nullptr);
    explicit MainWindow(const settings::FileLocations& files, QWidget* parent = nullptr);
    ~MainWindow() override;

    ErrorReporter& errors() { return m_errors; }
    // The one store of the settings file: every write of the window goes through it.
    const settings::SettingsStore& settingsStore() const { return *m_store; }
    QString settingsPath() const;
    // The bench the window shows and drives.
    workbench::Workbench& workbench() const { return *m_workbench; }

    // The settings as the file holds them now, in one look at it.
    workbench::BenchSettings readSettings() const;
    // The create and destroy steps, in their fixed order. A settings file that cannot be
    // written is told once per run: saveSettings raises it only if it was not told before.
    // Refusals of the settings are told in the console; the bench takes what remains.
    void restoreSettings(const workbench::BenchSettings& stored);
    // The same with the settings as the file holds them now.
    void restoreSettings();
    // Once the window is shown, as its error box would stand in front of it: publishing as the
    // settings name it, or the box that tells why not.
    void startPublishing(const workbench::BenchSettings& stored);
    void saveSettings();

    // Server and port for this run only, after restoreSettings: shown in the fields, and written
    // back at the end only if the user has changed them.
    void useServerForThisRun(const QString& host);
    void usePortForThisRun(const QString& port);
    // Presses Connect once the event loop runs, so the window is up first.
    void connectWhenShown();

    // "Kopieren als Bild" of any recorder page: a fresh picture of the whole window.
    void copyPicture();

    // "Bedingungen…": opened once, shown again after.
    void showAlarmsDialog();

    // "Aufzeichnung ansehen…" (Ctrl+O): asks for a recording and opens it in a window of its
    // own; one of a recorder's files opens all of that recorder's files in its folder.
    void chooseRecordingToView();
    // "Ordner ansehen…" (Ctrl+Shift+O): asks for a folder of a recorder's files and opens them
    // as one timeline.
    void chooseFolderToView();
    // A new "Aufzeichnung ansehen" window showing the file, folder or FOLDER/NAME; it closes
    // with the main window.
    RecordingBrowser* viewRecording(const QString& path);

protected:
    // Enter that the focused control leaves unused presses the default button.
    void keyPressEvent(QKeyEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    // Moved to a screen of another scale: the self-drawn controls notice the new ratio when
    // they paint, so every one of them is asked to.
    void repaintForScreen();
    // Connects a signal to one of the window's handlers. What the handler raises is shown in the
    // error box right there and goes no further: it would otherwise unwind through the
    // emitting widget's code.
    template <typename Sender, typename Signal, typename... Args>
    void handle(const Sender* sender, Signal signal, void (MainWindow::*handler)(Args...)) {
        connectGuarded(m_errors, sender, signal, this, handler);
    }
    void buildWindow();
    void wire();
    QPushButton* defaultButtonFor(QWidget* focus) const;
    void setStatus(const QString& text);
    void showLinkState(const device::LinkState& link);
    static QString silenceText(int seconds);
    void onReplayStatus(const QString& text);
    void onSessionError(const QString& message);
    void onLogFailed(const QString& message);
    void onSample(const device::DeviceSample& sample, const QByteArray& frame);
    void onBadFrame(const QString& message);
    void onPolled();
    void showHealth();
    void showLatchedAlarms();
    void restoreColours(const workbench::ColourIndexes& stored);
    // TY, XY, bit.
    std::array<RecorderPage*, 3> recorderPages() const;

    widgets::WrappingTabWidget* m_pages;
    QSplitter* m_splitter;
    TitlePage* m_titlePage;
    ConnectionPage* m_connectionPage;
    TyPage* m_tyPage;
    XyPage* m_xyPage;
    BitPage* m_bitPage;
    LivePanel* m_livePanel;
    QLabel* m_statusLabel;
    QLabel* m_alarmLabel;
    AlarmsDialog* m_alarmsDialog = nullptr;
    // Those of a window that has its own; they go after the pages, which hold on to the bench.
    std::unique_ptr<settings::SettingsStore> m_ownStore;
    std::unique_ptr<workbench::Workbench> m_ownBench;
    const settings::SettingsStore* m_store;
    workbench::RunOnlyConnection m_runOnly;
    ErrorReporter m_errors;
    FileDialogs m_dialogs = standardFileDialogs();
    workbench::Workbench* m_workbench = nullptr;
    device::DeviceSession* m_session = nullptr;
    device::ReconnectPolicy* m_reconnect = nullptr;
    // The box for a bad frame comes once per connection; later ones are counted in the status.
    bool m_badFrameBoxShown = false;
    int m_badFramesSinceBox = 0;
    // A failed write of the settings file has been told in this run.
    bool m_settingsFailureTold = false;
    widgets::ScreenPacer* m_pacer = nullptr;
    // The link health read-out and the status line's tooltip follow a few times a second, not
    // per frame.
    static constexpr int HealthRefreshMs = 500;
};

} // namespace wavelo::ui
