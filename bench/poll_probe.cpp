// The least a Qt program can do to poll the device: a precise 1 ms QTimer writes the poll
// command, each read takes whatever came. No framing, no decoding, no file. wavelo-record-bench
// runs it beside wavelo-record, so that the recorder's cost per request has a floor to be
// compared with.
#include <cstdio>
#include <QCoreApplication>
#include <QTcpSocket>
#include <QTimer>

int main(int argc, char** argv) {
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4) {
        std::fprintf(stderr, "usage: wavelo-poll-probe HOST PORT INTERVAL_MS\n");
        return 2;
    }
    QTcpSocket socket;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(args[3].toInt());
    quint64 bytes = 0;
    QObject::connect(&timer, &QTimer::timeout, &socket, [&socket] { socket.write("A1\n"); });
    QObject::connect(&socket, &QTcpSocket::readyRead, &socket,
                     [&socket, &bytes] { bytes += quint64(socket.readAll().size()); });
    QObject::connect(&socket, &QTcpSocket::connected, &timer, qOverload<>(&QTimer::start));
    QObject::connect(&socket, &QTcpSocket::disconnected, &app, &QCoreApplication::quit);
    QObject::connect(&socket, &QTcpSocket::errorOccurred, &app, [&app] { app.exit(1); });
    socket.connectToHost(args[1], quint16(args[2].toUInt()));
    const int rc = app.exec();
    std::printf("%llu\n", static_cast<unsigned long long>(bytes));
    return rc;
}
