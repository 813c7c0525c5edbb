#pragma once

#include <QObject>
#include <QString>

class QTimer;

namespace wavelo::recorder {

// Tells systemd how the recorder stands (a unit of Type=notify): READY once it records,
// WATCHDOG at half the watchdog time from the event loop (a loop that hangs stops the pings and
// systemd restarts the recorder), STOPPING at the end, STATUS for "systemctl status". Without
// NOTIFY_SOCKET every call does nothing.
class ServiceNotifier : public QObject {
    Q_OBJECT
public:
    explicit ServiceNotifier(QObject* parent = nullptr);

    void ready();
    void stopping();
    void status(const QString& text);
    // The pace of the pings in ms, 0 when systemd asks for none.
    int watchdogIntervalMs() const;

private:
    QTimer* m_watchdog;
};

} // namespace wavelo::recorder
