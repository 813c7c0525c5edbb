/*
 * Turns the expirations of a kernel timerfd into timeout signals in the Qt event loop. Every
 * change of schedule goes through arm, and a socket notifier calls expired once the descriptor is
 * readable. What is read there counts as ticks only while m_active is set.
 */
#include "device/polltimer.h"

#include <cerrno>
#include <cstdint>
#include <QSocketNotifier>
#include <stdexcept>
#include <sys/timerfd.h>
#include <unistd.h>

namespace wavelo::device {

PollTimer::PollTimer(QObject* parent) : QObject(parent) {
    m_fd = ::timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
    if (m_fd < 0)
        throw std::runtime_error("Cannot create the polling timer");
    m_notifier = new QSocketNotifier(qintptr(m_fd), QSocketNotifier::Read, this);
    connect(m_notifier, &QSocketNotifier::activated, this, &PollTimer::expired);
}

PollTimer::~PollTimer() {
    // Left to its QObject parent, the notifier would outlive the descriptor it watches.
    delete m_notifier;
    ::close(m_fd);
}

void PollTimer::setInterval(int ms) {
    m_intervalMs = qMax(ms, 0);
    if (m_active) {
        if (m_intervalMs == 0)
            stop();
        else
            arm(m_intervalMs);
    }
}

void PollTimer::start() {
    if (m_intervalMs <= 0)
        return;
    m_active = true;
    arm(m_intervalMs);
}

void PollTimer::stop() {
    m_active = false;
    arm(0);
}

void PollTimer::arm(int ms) {
    // 1500 ms becomes 1 s and 500,000,000 ns; 0 gives an all-zero time, which disarms the timer.
    const timespec period{ms / 1000, long(ms % 1000) * 1000000L};
    // The kernel keeps the schedule: expirations at start + k * period, however late we read.
    const itimerspec schedule{period, period};
    ::timerfd_settime(m_fd, 0, &schedule, nullptr);
    // Expirations of the old schedule not read yet are gone with it.
    std::uint64_t stale = 0;
    while (::read(m_fd, &stale, sizeof stale) < 0 && errno == EINTR) {
    }
}

void PollTimer::expired() {
    std::uint64_t expirations = 0;
    ssize_t n = 0;
    do {
        n = ::read(m_fd, &expirations, sizeof expirations);
    } while (n < 0 && errno == EINTR);
    if (n != ssize_t(sizeof expirations) || expirations == 0 || !m_active)
        return;
    // After a stall of 5 periods, two ticks go out and 3 count as dropped. The loop checks
    // m_active again because a listener may stop the timer during the first tick.
    const std::uint64_t given = expirations >= 2 ? 2 : 1;
    m_dropped += expirations - given;
    for (std::uint64_t i = 0; i < given && m_active; ++i) {
        ++m_ticks;
        emit timeout();
    }
}

} // namespace wavelo::device
