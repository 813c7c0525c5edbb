#pragma once

#include <QObject>

class QSocketNotifier;

namespace wavelo::recorder {

// Turns SIGTERM, SIGINT and SIGHUP into a signal of the event loop: the handler only writes the
// number into a pipe, whose other end the loop reads, so all work runs outside the handler.
// SIGXFSZ and SIGPIPE are ignored: a file-size limit fails the write, which the writer reports,
// instead of killing the recorder. One per process.
class SignalPipe : public QObject {
    Q_OBJECT
public:
    explicit SignalPipe(QObject* parent = nullptr);
    ~SignalPipe() override;

signals:
    void terminate(int signalNumber);
    void hangUp();

private:
    void onReadable();
    QSocketNotifier* m_notifier = nullptr;
};

} // namespace wavelo::recorder
