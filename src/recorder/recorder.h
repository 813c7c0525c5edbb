#pragma once

#include "recorder/folderlock.h"
#include "recorder/gapwatch.h"
#include "recorder/recordercommandline.h"
#include "recording/eventjournal.h"

#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <QObject>

class QTimer;

namespace wavelo::device {
struct LinkState;
}
namespace wavelo::publish {
class Publisher;
}
namespace wavelo::recording {
class RotatingRecording;
}
namespace wavelo::workbench {
class Workbench;
}

namespace wavelo::recorder {

// The shell of wavelo-record over a bench: the bench polls the device and its writer takes
// every frame, a RotatingRecording chooses the files, and the journal tells what happened beside
// the rows. It keeps trying a lost device with the window's back-off for as long as it runs.
class Recorder : public QObject {
    Q_OBJECT
public:
    // What the recorder reads of the world, so tests can set the time and the free space.
    struct Environment {
        std::function<qint64()> utcNowMs;
        // Free bytes for an ordinary user in the folder; nothing when that cannot be told.
        std::function<std::optional<qint64>(const QString& dir)> freeBytes;
        // Where the journal's lines are echoed (standard error), or nullptr.
        std::FILE* echo = nullptr;
    };
    static Environment systemEnvironment();

    // `bench` must outlive the recorder; it is configured with `settings` at start.
    Recorder(workbench::Workbench& bench, workbench::BenchSettings settings,
             Environment environment, QObject* parent = nullptr);
    ~Recorder() override;

    // Checks the folder, takes the lock, opens the journal, closes leftover files, and starts
    // polling. Throws std::runtime_error with the user's message; then nothing runs.
    void start();
    // Closes the file (renamed) and the connection and writes "stop" with `reason`.
    void stop(const QString& reason);
    // SIGHUP: the next row starts a new file.
    void startNewFile();
    // What the once-a-second timer does; tests with a set clock call it themselves.
    void tick();

    workbench::Workbench& bench() const { return *m_bench; }
    recording::RotatingRecording& files() const { return *m_files; }
    // The broker and database, when the options name one; else nullptr.
    publish::Publisher* publisher() const;
    const workbench::BenchSettings& settings() const { return m_settings; }
    QString journalPath() const;
    // From a successful start until stop: the once-a-second timer runs just as long.
    bool running() const;

    // Bad frames told with their bytes; later ones are counted.
    static constexpr int ToldBadFrames = 5;
    // Free space beyond --min-free before rows are written again, so a disk near the bound
    // does not turn writing on and off every second.
    static constexpr qint64 FreeMarginBytes = 1000 * 1000;
    static constexpr int TickMs = 1000;
    static constexpr qint64 KeepCheckMs = 3600 * 1000;

signals:
    // A line for systemd's status: connected, frames missing, lost, waiting.
    void statusChanged(const QString& text);
    // The recorder stopped by itself, for a reason a restart may mend (the program ends with
    // status 1); `message` is the user's.
    void failed(const QString& message);

private:
    void checkFolder() const;
    QString lockPath() const;
    // Takes the lock and the journal anew where their paths now point, once the folder (or
    // either file) was removed and made again; false when that failed and the recorder stopped.
    bool keepFolderFiles();
    void recoverLeftovers();
    void deleteOldFiles();
    void checkDisk();
    void wireJournal();
    void journalLink(const device::LinkState& link);
    void startPublishing();
    void journalPublishing();
    void writeGap(const GapWatch::Report& report);
    void onBadFrame(const QString& message, const QByteArray& frame);
    void tellBadFrames();
    QString connectedText() const;
    void tellMissingFrames();
    void journal(const QString& event, QJsonObject fields = {}) {
        m_journal.write(event, std::move(fields));
    }

    workbench::BenchSettings m_settings;
    Environment m_env;
    FolderLock m_lock;
    recording::EventJournal m_journal;
    workbench::Workbench* m_bench;
    recording::RotatingRecording* m_files;
    QTimer* m_ticker;
    GapWatch m_gaps;
    bool m_connected = false;
    // A connection stands or is under way: its end is journalled.
    bool m_linkLive = false;
    // A low disk holds the rows through the recording session, which keeps an alarm's hold too.
    bool m_diskLow = false;
    int m_lastTry = 0;
    quint64 m_badFrames = 0;
    quint64 m_badUntold = 0;
    qint64 m_badToldAtMs = 0;
    qint64 m_keptAtMs = 0;
    // The host's time of the last frame (or of the connect), and whether the status says that
    // frames are missing.
    qint64 m_frameAtMs = 0;
    bool m_framesMissing = false;
};

} // namespace wavelo::recorder
