#pragma once

#include "simulator_options.h"

#include <functional>
#include <optional>
#include <QByteArray>
#include <QHostAddress>
#include <QObject>
#include <QRandomGenerator>
#include <QTcpServer>
#include <vector>

namespace quarlinsim {
class SimSession;
}

// The Quarlin device on a TCP port: answers every request ("A1", "D1") with one frame built
// from its own clock, a slow sine on channel A, a ramp on channel B and, as inputs, the outputs
// it was last told by "O1dddd". Serves any number of clients at once; the options make it
// misbehave in the ways a client has to survive.
class QuarlinSimulator : public QObject {
    Q_OBJECT
public:
    explicit QuarlinSimulator(QObject* parent = nullptr);
    explicit QuarlinSimulator(const SimulatorOptions& options, QObject* parent = nullptr);
    ~QuarlinSimulator() override;

    // Port 0 picks a free port; port() tells which.
    bool listen(const QHostAddress& address = QHostAddress::LocalHost, quint16 port = 0);
    quint16 port() const;
    QHostAddress address() const;
    bool isListening() const;
    QString errorString() const;
    // Stops listening and ends every connection (each reported by clientDisconnected).
    void close();

    // Where the answers' frames come from instead of the clock: each request is answered with
    // the next frame the source gives (30 characters, without line end); once it gives none,
    // requests go unanswered.
    using FrameSource = std::function<std::optional<QByteArray>()>;
    void setFrameSource(FrameSource source) { m_source = std::move(source); }

    const SimulatorOptions& options() const { return m_options; }
    void setOptions(const SimulatorOptions& options);
    void setSplitFrames(bool on);
    void setJoinFrames(bool on);
    void setNoiseBytes(int count);
    void setBadFieldEvery(int frames);
    void setSilent(bool on);
    void setResetMidFrame(bool on);
    void setCloseAfterFrame(bool on);
    void setFloodMegabytes(int megabytes);
    void setPauseMs(int ms);
    void setDelayMs(int ms);
    void setJitterMs(int ms);
    void setDropEvery(int requests);
    void setStampAtAnswer(bool on);

    qint64 requestsReceived() const { return m_requests; }
    qint64 framesSent() const { return m_frames; }
    // Frames sent whole and without a bad field: those a client must take in.
    qint64 wellFormedFramesSent() const { return m_wellFormedFrames; }
    // The outputs as last set by an output command: eight bits, 0 at start.
    int outputs() const { return m_outputs; }
    int clientCount() const { return int(m_sessions.size()); }

signals:
    void requestReceived(QByteArray command);
    void outputCommandReceived(int value);
    void framesWritten(int count);
    // The well-formed frames of one write, in the order sent, each as built with its CR LF.
    void wellFormedFramesWritten(const QList<QByteArray>& frames);
    // The same count, with the client's port: which connection they went to.
    void wellFormedFramesWrittenTo(quint16 clientPort, int count);
    void clientConnected();
    void clientDisconnected();

private:
    void acceptClients();
    QByteArray makeFrame();
    void endSession(quarlinsim::SimSession* session);

    QTcpServer m_server;
    SimulatorOptions m_options;
    FrameSource m_source;
    QRandomGenerator m_random;
    std::vector<quarlinsim::SimSession*> m_sessions;
    qint64 m_requests = 0;
    qint64 m_frames = 0;
    qint64 m_wellFormedFrames = 0;
    int m_outputs = 0;
};
