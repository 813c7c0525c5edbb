/*
 * Speaks systemd's notify protocol and pings its watchdog from a timer that the constructor sets
 * up, ready() starts and stopping() halts.
 */
#include "recorder/servicenotifier.h"

#include <QTimer>
#include <systemd/sd-daemon.h>

namespace wavelo::recorder {

ServiceNotifier::ServiceNotifier(QObject* parent) : QObject(parent), m_watchdog(new QTimer(this)) {
    uint64_t usec = 0;
    if (sd_watchdog_enabled(0, &usec) > 0 && usec > 0) {
        // Microseconds to half the time in ms: 30000000 gives 15000. The lower bound keeps a tiny
        // time from becoming 0, which stands for no watchdog.
        m_watchdog->setInterval(std::max(1, int(usec / 2000)));
        connect(m_watchdog, &QTimer::timeout, this, [] { sd_notify(0, "WATCHDOG=1"); });
    }
}

void ServiceNotifier::ready() {
    sd_notify(0, "READY=1");
    if (m_watchdog->interval() > 0)
        m_watchdog->start();
}

void ServiceNotifier::stopping() {
    m_watchdog->stop();
    sd_notify(0, "STOPPING=1");
}

void ServiceNotifier::status(const QString& text) {
    sd_notify(0, ("STATUS=" + text.toUtf8()).constData());
}

int ServiceNotifier::watchdogIntervalMs() const {
    return m_watchdog->interval();
}

} // namespace wavelo::recorder
