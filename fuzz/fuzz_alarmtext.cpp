// Alarm texts of any kind, as a user, a settings file or the recorder's --alarm may hand them in.
//
// Input: a locale byte (odd, as "1": German; even, as "0": C), then the text in UTF-8. A text
// that parses must describe a condition that can be watched and read back from its canonical
// form as the same alarm; a refused one must name a place inside the text. The same text is
// also read as a recorder's trigger, a condition alone, under the same rules. A hysteresis that
// parses never keeps a condition from firing again that fires again without it, and a refusal
// stays short however long the text.
#include "conditions/alarmtext.h"
#include "conditions/condition.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QLocale>
#include <QString>
#include <utility>

using namespace wavelo::conditions;

namespace {

// A refusal quotes only the start of a long token, so a pasted line cannot make it long.
constexpr qsizetype MaxReasonLength = 300;

[[noreturn]] void fail(const char* what, const QString& text, const QString& detail) {
    fprintf(stderr, "fuzz_alarmtext: %s (text \"%s\": %s)\n", what, text.toUtf8().constData(),
            detail.toUtf8().constData());
    abort();
}

// How often the condition fires while every channel sweeps all counts down and up three times.
int firingsOverSweeps(const Condition& condition) {
    ConditionWatch watch(condition);
    int fired = 0;
    const auto take = [&](int count) {
        fired += watch.take(wavelo::device::DeviceSample{0, count, count, count, count, 0});
    };
    for (int round = 0; round < 3; ++round) {
        for (int count = 255; count >= 0; --count)
            take(count);
        for (int count = 0; count <= 255; ++count)
            take(count);
    }
    return fired;
}

// A sweep of every count goes wherever a channel can go: an accepted hysteresis whose way back
// lies beyond it would leave a trigger or an alarm waiting for ever.
void checkFiresAgain(const Condition& condition, const QString& text) {
    Condition without = condition;
    double hysteresis = 0;
    if (auto* crossing = std::get_if<Crossing>(&without))
        hysteresis = std::exchange(crossing->hysteresisVolts, 0.0);
    else if (auto* window = std::get_if<Window>(&without))
        hysteresis = std::exchange(window->hysteresisVolts, 0.0);
    if (hysteresis <= 0 || firingsOverSweeps(without) < 2)
        return;
    if (const int fired = firingsOverSweeps(condition); fired < 2)
        fail("accepted hysteresis keeps the condition from firing again", text,
             QStringLiteral("%1 times over the sweeps").arg(fired));
}

// The text as a trigger's condition: a condition that parses is watchable and reads back from
// its own text; a refusal names a place inside the text.
void checkCondition(const QString& text, const QLocale& locale) {
    Condition condition;
    try {
        condition = parseCondition(text, locale);
    } catch (const AlarmTextError& e) {
        if (e.position() < 0 || e.position() > text.size() || e.reason().isEmpty() ||
            e.reason().size() > MaxReasonLength)
            fail("condition refused badly", text, e.message());
        return;
    }
    if (const QString problem = conditionProblem(condition); !problem.isEmpty())
        fail("parsed trigger condition has a problem", text, problem);
    checkFiresAgain(condition, text);
    const QString canonical = conditionText(condition, locale);
    try {
        if (!(parseCondition(canonical, locale) == condition))
            fail("canonical condition reads back differently", text, canonical);
    } catch (const AlarmTextError& e) {
        fail("canonical condition is refused", text,
             canonical + QStringLiteral(" → ") + e.message());
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    const QLocale locale =
        (data[0] & 1) ? QLocale(QLocale::German, QLocale::Germany) : QLocale::c();
    const QString text =
        QString::fromUtf8(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));

    checkCondition(text, locale);
    Alarm alarm;
    try {
        alarm = parseAlarm(text, locale);
    } catch (const AlarmTextError& e) {
        if (e.position() < 0 || e.position() > text.size())
            fail("refusal outside the text", text, e.message());
        if (e.reason().isEmpty())
            fail("refusal without a reason", text, e.message());
        if (e.reason().size() > MaxReasonLength)
            fail("refusal longer than a dialog's line or two", text, e.message());
        return 0;
    }
    if (const QString problem = conditionProblem(alarm.condition); !problem.isEmpty())
        fail("parsed condition has a problem", text, problem);
    checkFiresAgain(alarm.condition, text);
    const QString canonical = alarmText(alarm, locale);
    try {
        if (!(parseAlarm(canonical, locale) == alarm))
            fail("canonical text reads back differently", text, canonical);
    } catch (const AlarmTextError& e) {
        fail("canonical text is refused", text, canonical + QStringLiteral(" → ") + e.message());
    }
    return 0;
}
