#pragma once

#include "recording/replayreader.h"

#include <memory>
#include <optional>
#include <QElapsedTimer>
#include <QObject>
#include <QString>

class QTimer;

namespace wavelo::device {
class DeviceSession;
}

namespace wavelo::recording {

// Plays a recording or a raw log into the device session, which takes the bytes as it takes a
// socket's reads: everything that listens to the session works as with a device. The pace is
// the device's own (from the frames' time stamps) or as fast as the window takes them; the
// event loop runs between batches either way, so the window stays at the user's hand.
class Replayer : public QObject {
    Q_OBJECT
public:
    struct Summary {
        QString path;
        quint64 frames = 0;
        int brokenRows = 0;
        // Why the file could not be read to its end; empty when it was.
        QString error;
        bool stopped = false;
    };

    explicit Replayer(device::DeviceSession* session, QObject* parent = nullptr);
    ~Replayer() override;

    // Starts playing the file; throws std::runtime_error with the user's message when it
    // cannot be opened. A replay that runs is stopped first.
    void start(const QString& path);
    // Ends the replay; finished follows.
    void stop();
    void setPaused(bool paused);
    bool isPaused() const { return m_paused; }
    bool isRunning() const { return m_reader != nullptr; }
    // The recorded pace, or as fast as possible.
    void setRealTime(bool on);
    bool realTime() const { return m_realTime; }

    quint64 framesPlayed() const { return m_frames; }
    std::optional<ReplayReader::Kind> kind() const;

    // A pause in the recording longer than this is played as this long: a night's gap between
    // two connections would otherwise hold the replay for hours. The device times, which the
    // recorders go by, are not changed.
    static constexpr qint64 MaxGapMs = 5000;
    // How long one batch may keep the event loop waiting, at either pace.
    static constexpr qint64 BatchMs = 15;
    // Pieces taken in one turn of the session's guard at most. Each is still echoed as a read of
    // its own, one console line per frame of a recording, as it would have come.
    static constexpr int PiecesPerIntake = 8;

signals:
    void started();
    void pausedChanged(bool paused);
    void finished(const Replayer::Summary& summary);

private:
    void play();
    void playFast();
    void playPaced();
    bool peek();
    void finish(bool stopped);
    void rebase();

    device::DeviceSession* m_session;
    QTimer* m_timer;
    std::unique_ptr<ReplayReader> m_reader;
    std::optional<ReplayPiece> m_next;
    bool m_paused = false;
    bool m_realTime = true;
    quint64 m_frames = 0;
    QElapsedTimer m_clock;
    // When the last piece with a time was due (on m_clock) and its device time.
    std::optional<qint64> m_lastStamp;
    qint64 m_lastDue = 0;
};

} // namespace wavelo::recording
