#include "sim_session.h"

#include "sim_frame.h"

#include <algorithm>
#include <QDateTime>
#include <QTcpSocket>

#ifdef Q_OS_UNIX
#include <sys/socket.h>
#endif
#ifdef Q_OS_LINUX
#include <linux/sockios.h>
#include <sys/ioctl.h>
#endif

namespace quarlinsim {

namespace {

constexpr qint64 FloodChunk = 64 * 1024;
// A flood is fed to the socket only while less than this waits in its buffer, so that a flood
// of any size costs little memory.
constexpr qint64 FloodHighWater = 4 * FloodChunk;
// How long a reset waits at most for the peer to take what was written before it.
constexpr qint64 ResetWaitMs = 2000;

} // namespace

SimSession::SimSession(QTcpSocket* socket, const SimulatorOptions& options, FrameMaker makeFrame,
                       quint32 randomStart, QObject* parent)
    : QObject(parent), m_socket(socket), m_options(options), m_makeFrame(std::move(makeFrame)),
      m_random(randomStart) {
    m_socket->setParent(this);
    m_pause.setSingleShot(true);
    // A delay of a few milliseconds must not be rounded to the next 5 % of a coarse timer.
    m_pause.setTimerType(Qt::PreciseTimer);
    m_clock.start();
    connect(&m_pause, &QTimer::timeout, this, &SimSession::pump);
    m_lateWait.setSingleShot(true);
    m_lateWait.setTimerType(Qt::PreciseTimer);
    connect(&m_lateWait, &QTimer::timeout, this, &SimSession::pump);
    connect(m_socket, &QTcpSocket::readyRead, this, &SimSession::readCommands);
    connect(m_socket, &QTcpSocket::bytesWritten, this, &SimSession::pump);
    connect(m_socket, &QTcpSocket::disconnected, this, &SimSession::finish);
}

void SimSession::drop() {
    m_finished = true;
    m_pause.stop();
    m_lateWait.stop();
    m_steps.clear();
    m_socket->disconnect(this);
    m_socket->abort();
}

void SimSession::readCommands() {
    const QByteArray bytes = m_socket->readAll();
    for (const SimCommand& command : m_scanner.feed(bytes)) {
        if (m_finished)
            return;
        if (command.kind == SimCommand::Kind::Output) {
            emit outputCommandReceived(command.value);
            continue;
        }
        emit requestReceived(command.text);
        ++m_requestCount;
        const bool dropped = m_options.dropEvery > 0 && m_requestCount % m_options.dropEvery == 0;
        if (!m_finished && !m_ending && !m_options.silent && !dropped)
            answer();
    }
}

void SimSession::answer() {
    QByteArray frame = m_makeFrame();
    if (frame.isEmpty())
        return;
    queueDelay();
    if (m_options.resetMidFrame) {
        m_ending = true;
        queueWrite(frame.left(FrameWireLength / 2));
        m_steps.push_back({Step::Kind::Pause, {}, m_options.pauseMs, 0, {}});
        m_steps.push_back({Step::Kind::Reset, {}, 0, 0, {}});
        pump();
        return;
    }
    ++m_frameCount;
    const bool bad = m_options.badFieldEvery > 0 && m_frameCount % m_options.badFieldEvery == 0;
    if (bad)
        frame = withBadChannelA(frame);
    if (m_options.joinFrames && m_heldFrame.isEmpty()) {
        m_heldFrame = frame;
        m_heldFrameBad = bad;
        return;
    }
    QList<QByteArray> wellFormed;
    if (!m_heldFrame.isEmpty() && !m_heldFrameBad)
        wellFormed.append(m_heldFrame);
    if (!bad)
        wellFormed.append(frame);
    const int count = m_heldFrame.isEmpty() ? 1 : 2;
    queueFrames(m_heldFrame + frame, count, wellFormed);
    m_heldFrame.clear();
    pump();
}

// Holds back everything queued after it until the answer's time has come. Each wait ends at a
// time of its own, so answers overlap in flight and a delay does not limit the request rate.
void SimSession::queueDelay() {
    if (m_options.delayMs <= 0 && m_options.jitterMs <= 0)
        return;
    const int jitter = std::max(0, m_options.jitterMs);
    const qint64 spread = jitter > 0 ? qint64(m_random.bounded(2 * jitter + 1)) - jitter : 0;
    const int delayMs = int(std::max<qint64>(0, m_options.delayMs + spread));
    const qint64 due = m_clock.nsecsElapsed() + qint64(delayMs) * 1'000'000;
    m_steps.push_back({Step::Kind::Wait, {}, due, 0, {}});
    // A timer of its own, started now: one started when the answers before have gone would have
    // to round what is left to whole milliseconds and send up to one early or late.
    QTimer::singleShot(delayMs, Qt::PreciseTimer, this, &SimSession::pump);
}

void SimSession::queueFrames(const QByteArray& frames, int count,
                             const QList<QByteArray>& wellFormed) {
    if (!m_flooded && m_options.floodMegabytes > 0)
        m_steps.push_back({Step::Kind::Flood, {}, qint64(m_options.floodMegabytes) << 20, 0, {}});
    m_flooded = true;
    if (m_options.noiseBytes > 0)
        m_steps.push_back({Step::Kind::Write, makeNoise(m_random, m_options.noiseBytes), 0, 0, {}});
    if (m_options.splitFrames) {
        const qsizetype half = FrameWireLength / 2;
        queueWrite(frames.left(half));
        m_steps.push_back({Step::Kind::Pause, {}, m_options.pauseMs, 0, {}});
        queueWrite(frames.mid(half), count, wellFormed);
    } else {
        queueWrite(frames, count, wellFormed);
    }
    if (m_options.closeAfterFrame) {
        m_ending = true;
        m_steps.push_back({Step::Kind::Close, {}, 0, 0, {}});
    }
}

void SimSession::queueWrite(QByteArray bytes, int frames, QList<QByteArray> wellFormed) {
    Step step{Step::Kind::Write, std::move(bytes), 0, frames, std::move(wellFormed)};
    step.stampWhenWritten = m_options.stampAtAnswer;
    m_steps.push_back(std::move(step));
}

void SimSession::pump() {
    // flush() reports bytesWritten at once, which would re-enter here in the middle of a step.
    if (m_pumping)
        return;
    m_pumping = true;
    pumpSteps();
    m_pumping = false;
}

void SimSession::pumpSteps() {
    while (!m_finished && !m_pause.isActive() && !m_steps.empty()) {
        Step& step = m_steps.front();
        switch (step.kind) {
        case Step::Kind::Write:
            if (step.stampWhenWritten) {
                const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
                step.bytes = withTimeStamp(step.bytes, nowMs);
                for (QByteArray& frame : step.wellFormed)
                    frame = withTimeStamp(frame, nowMs);
            }
            m_socket->write(step.bytes);
            if (step.frames > 0)
                emit framesWritten(step.frames);
            if (!step.wellFormed.isEmpty())
                emit wellFormedFramesWritten(step.wellFormed);
            break;
        case Step::Kind::Pause:
            // Push what is buffered onto the wire now, or the pause would not part the writes.
            m_socket->flush();
            m_pause.start(int(std::max<qint64>(0, step.amount)));
            break;
        case Step::Kind::Wait: {
            // An earlier answer that waited longer has held this one back: it goes at once.
            const qint64 leftNs = step.amount - m_clock.nsecsElapsed();
            if (leftNs > 0) {
                m_socket->flush();
                // Its own timer pumps when it is due; this one only should that one come early.
                m_lateWait.start(int((leftNs + 999'999) / 1'000'000));
                return;
            }
            break;
        }
        case Step::Kind::Flood:
            if (!pumpFlood(step))
                return;
            break;
        case Step::Kind::Reset:
            // A reset throws away what is still unsent, and frames counted as sent would then
            // never arrive: so the reset waits until all of it is on its way, for a while.
            if (!allDelivered() && ++step.amount < ResetWaitMs) {
                m_pause.start(1);
                return;
            }
            m_steps.clear();
            resetConnection();
            return;
        case Step::Kind::Close:
            m_steps.clear();
            m_socket->disconnectFromHost();
            return;
        }
        m_steps.pop_front();
    }
}

// Tops the socket's buffer up with noise; false while more of the flood is still to come.
bool SimSession::pumpFlood(Step& step) {
    while (step.amount > 0 && m_socket->bytesToWrite() < FloodHighWater) {
        const qint64 n = std::min(step.amount, FloodChunk);
        m_socket->write(makeNoise(m_random, n));
        step.amount -= n;
    }
    return step.amount == 0;
}

bool SimSession::allDelivered() {
    m_socket->flush();
    if (m_socket->bytesToWrite() > 0)
        return false;
#ifdef Q_OS_LINUX
    // Bytes the kernel still holds: not yet sent, or sent and not acknowledged by the peer.
    int queued = 0;
    if (::ioctl(int(m_socket->socketDescriptor()), SIOCOUTQ, &queued) == 0 && queued > 0)
        return false;
#endif
    return true;
}

void SimSession::resetConnection() {
    m_socket->flush();
#ifdef Q_OS_UNIX
    // A zero linger makes the close a real reset (RST), not an orderly end of the stream.
    const linger hard{1, 0};
    ::setsockopt(int(m_socket->socketDescriptor()), SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
#endif
    m_socket->abort();
    finish();
}

void SimSession::finish() {
    if (m_finished)
        return;
    m_finished = true;
    m_pause.stop();
    m_lateWait.stop();
    m_steps.clear();
    emit finished();
}

} // namespace quarlinsim
