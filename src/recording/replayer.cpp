#include "recording/replayer.h"

#include "device/devicesession.h"

#include <algorithm>
#include <QTimer>

namespace wavelo::recording {

Replayer::Replayer(device::DeviceSession* session, QObject* parent)
    : QObject(parent), m_session(session), m_timer(new QTimer(this)) {
    m_timer->setSingleShot(true);
    connect(m_timer, &QTimer::timeout, this, &Replayer::play);
    m_clock.start();
}

Replayer::~Replayer() = default;

std::optional<ReplayReader::Kind> Replayer::kind() const {
    if (!m_reader)
        return std::nullopt;
    return m_reader->kind();
}

void Replayer::start(const QString& path) {
    // Opened before the running replay is ended: if the constructor throws, that replay goes on
    // untouched.
    auto reader = std::make_unique<ReplayReader>(path);
    if (m_reader)
        finish(true);
    m_reader = std::move(reader);
    m_next.reset();
    m_frames = 0;
    m_paused = false;
    m_lastStamp.reset();
    m_session->restartFrames();
    emit started();
    m_timer->start(0);
}

void Replayer::stop() {
    if (m_reader)
        finish(true);
}

void Replayer::setPaused(bool paused) {
    if (!m_reader || paused == m_paused)
        return;
    m_paused = paused;
    if (paused) {
        m_timer->stop();
    } else {
        // Without a new base the time spent paused would count as played, and the pieces after it
        // would come in a burst.
        rebase();
        m_timer->start(0);
    }
    emit pausedChanged(paused);
}

void Replayer::setRealTime(bool on) {
    m_realTime = on;
    // Fast play does not keep m_lastDue up to date, so a switch to the recorded pace needs a fresh
    // base.
    rebase();
    if (m_reader && !m_paused)
        m_timer->start(0);
}

// The next piece plays as if the one before had just been played.
void Replayer::rebase() {
    m_lastDue = m_clock.elapsed();
}

bool Replayer::peek() {
    if (m_next)
        return true;
    ReplayPiece piece;
    if (!m_reader->next(piece))
        return false;
    m_next = std::move(piece);
    return true;
}

void Replayer::play() {
    if (!m_reader || m_paused)
        return;
    if (m_realTime)
        playPaced();
    else
        playFast();
}

void Replayer::playFast() {
    const qint64 until = m_clock.elapsed() + BatchMs;
    QList<QByteArray> batch;
    while (m_reader && m_clock.elapsed() < until) {
        if (!peek()) {
            if (!batch.isEmpty())
                m_session->replay(std::move(batch));
            finish(false);
            return;
        }
        if (!m_next->bytes.isEmpty())
            batch.append(std::move(m_next->bytes));
        m_frames += quint64(m_next->frames);
        if (m_next->stampMs)
            m_lastStamp = m_next->stampMs;
        m_next.reset();
        if (batch.size() == PiecesPerIntake) {
            m_session->replay(std::move(batch));
            batch.clear();
        }
    }
    if (!batch.isEmpty())
        m_session->replay(std::move(batch));
    // A listener may have stopped the replay meanwhile.
    if (m_reader && !m_paused)
        m_timer->start(0);
}

// Pieces that are due play at once, but one turn plays for BatchMs at most, as the fast mode
// does: a file of noise or a device clock that stood still has every piece due at once.
void Replayer::playPaced() {
    const qint64 now = m_clock.elapsed();
    const qint64 until = now + BatchMs;
    // The session call at the bottom can lead to a stop or a pause, so both are tested before the
    // reader is touched again.
    while (m_reader && !m_paused) {
        if (m_clock.elapsed() >= until) {
            m_timer->start(0);
            return;
        }
        if (!peek()) {
            finish(false);
            return;
        }
        // A piece without a time plays at once and leaves the base for the next gap alone.
        if (m_next->stampMs) {
            qint64 due = now;
            if (m_lastStamp) {
                // A clock that went back plays at once; a long pause is shortened.
                const qint64 gap = std::clamp(*m_next->stampMs - *m_lastStamp, qint64(0), MaxGapMs);
                due = m_lastDue + gap;
            }
            if (due > now) {
                m_timer->start(int(due - now));
                return;
            }
            // The base is the due time, not the time of playing, so late timers do not add up: a
            // piece due at 200 but played at 207 puts one 100 ms later at 300.
            m_lastDue = m_lastStamp ? due : now;
            m_lastStamp = m_next->stampMs;
        }
        m_frames += quint64(m_next->frames);
        const QByteArray bytes = std::move(m_next->bytes);
        m_next.reset();
        if (!bytes.isEmpty())
            m_session->replay(bytes);
    }
}

void Replayer::finish(bool stopped) {
    m_timer->stop();
    Summary summary;
    summary.path = m_reader->path();
    summary.frames = m_frames;
    summary.brokenRows = m_reader->brokenRows();
    summary.error = m_reader->error();
    summary.stopped = stopped;
    // Reset after the summary is filled from the reader and before the signal, so listeners find
    // isRunning() false.
    m_reader.reset();
    m_next.reset();
    m_paused = false;
    emit finished(summary);
}

} // namespace wavelo::recording
