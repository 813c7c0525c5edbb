#pragma once

// Every suite is compiled with this header first (the tests' precompiled header), so the
// waits below replace Qt Test's own.
//
// A wait in these tests ends when its condition holds; the bound only decides when a test that
// can never pass gives up. Shared, loaded CI machines (and the sanitized build, several times
// slower) need far more than Qt's default of five seconds, so every wait gets a minute.
#include <QtTest>

namespace testwaits {
constexpr int BoundMs = 60000;

// Runs the event loop, as the program's own does, until `done` holds; false after the bound.
// QTest's waits sleep between their rounds, which would hold a 1 ms poll to a fifth of its rate.
template <typename Condition> bool runUntil(Condition done) {
    QEventLoop loop;
    QTimer check;
    QObject::connect(&check, &QTimer::timeout, &loop, [&] {
        if (done())
            loop.quit();
    });
    check.start(5);
    QTimer::singleShot(BoundMs, &loop, &QEventLoop::quit);
    if (!done())
        loop.exec();
    return done();
}
} // namespace testwaits

#undef QTRY_VERIFY
#define QTRY_VERIFY(expr) QTRY_VERIFY_WITH_TIMEOUT(expr, testwaits::BoundMs)
#undef QTRY_VERIFY2
#define QTRY_VERIFY2(expr, messageExpression)                                                      \
    QTRY_VERIFY2_WITH_TIMEOUT(expr, messageExpression, testwaits::BoundMs)
#undef QTRY_COMPARE
#define QTRY_COMPARE(expr, expected) QTRY_COMPARE_WITH_TIMEOUT(expr, expected, testwaits::BoundMs)
