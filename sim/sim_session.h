#pragma once

#include "command_scanner.h"
#include "simulator_options.h"

#include <deque>
#include <functional>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QObject>
#include <QRandomGenerator>
#include <QTimer>

class QTcpSocket;

namespace quarlinsim {

// One client connection of the simulated device: reads its commands and writes the answers,
// misbehaving as the options say. Writes go through a queue of steps, so that a pause inside a
// split frame or a flood that is still streaming never lets a later answer overtake it.
class SimSession : public QObject {
    Q_OBJECT
public:
    // An empty frame leaves the request unanswered.
    using FrameMaker = std::function<QByteArray()>;

    // Takes ownership of `socket`. `options` must outlive the session.
    SimSession(QTcpSocket* socket, const SimulatorOptions& options, FrameMaker makeFrame,
               quint32 randomStart, QObject* parent = nullptr);

    // Ends the connection at once and quietly: no further signal comes from this session.
    void drop();

signals:
    void requestReceived(QByteArray command);
    void outputCommandReceived(int value);
    void framesWritten(int count);
    // The frames of one write that are well-formed (no bad field), each as built, CR LF included.
    void wellFormedFramesWritten(const QList<QByteArray>& frames);
    void finished();

private:
    struct Step {
        enum class Kind { Write, Pause, Wait, Flood, Reset, Close };
        Kind kind = Kind::Write;
        QByteArray bytes;
        // pause in ms, flood bytes still to send, ms a reset has waited, or when a wait ends (ns
        // on m_clock)
        qint64 amount = 0;
        int frames = 0;               // whole frames that this write completes
        QList<QByteArray> wellFormed; // those of them without a bad field
        bool stampWhenWritten = false;
    };

    void readCommands();
    void answer();
    void queueDelay();
    void queueFrames(const QByteArray& frames, int count, const QList<QByteArray>& wellFormed);
    void queueWrite(QByteArray bytes, int frames = 0, QList<QByteArray> wellFormed = {});
    void pump();
    void pumpSteps();
    bool pumpFlood(Step& step);
    bool allDelivered();
    void resetConnection();
    void finish();

    QTcpSocket* m_socket;
    const SimulatorOptions& m_options;
    FrameMaker m_makeFrame;
    QRandomGenerator m_random;
    CommandScanner m_scanner;
    std::deque<Step> m_steps;
    QTimer m_pause;
    QTimer m_lateWait;
    QByteArray m_heldFrame;
    bool m_heldFrameBad = false;
    qint64 m_frameCount = 0;
    qint64 m_requestCount = 0;
    QElapsedTimer m_clock;
    bool m_flooded = false;
    bool m_ending = false;
    bool m_pumping = false;
    bool m_finished = false;
};

} // namespace quarlinsim
