// Alarm texts of any kind, as a user, a settings file or the recorder's --alarm may hand them in.
//
// Input: a locale byte (odd, as "1": German; even, as "0": C), then the text in UTF-8. A text
// that parses must describe a condition that can be watched and read back from its canonical
// form as the same alarm; a refused one must name a place inside the text. The same text is
// also read as a recorder's trigger, a condition alone, under the same rules.
#include "conditions/alarmtext.h"
#include "conditions/condition.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QLocale>
#include <QString>

using namespace wavelo::conditions;

namespace {

[[noreturn]] void fail(const char* what, const QString& text, const QString& detail) {
    fprintf(stderr, "fuzz_alarmtext: %s (text \"%s\": %s)\n", what, text.toUtf8().constData(),
            detail.toUtf8().constData());
    abort();
}

// The text as a trigger's condition: a condition that parses is watchable and reads back from
// its own text; a refusal names a place inside the text.
void checkCondition(const QString& text, const QLocale& locale) {
    Condition condition;
    try {
        condition = parseCondition(text, locale);
    } catch (const AlarmTextError& e) {
        if (e.position() < 0 || e.position() > text.size() || e.reason().isEmpty())
            fail("condition refused badly", text, e.message());
        return;
    }
    if (const QString problem = conditionProblem(condition); !problem.isEmpty())
        fail("parsed trigger condition has a problem", text, problem);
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
        return 0;
    }
    if (const QString problem = conditionProblem(alarm.condition); !problem.isEmpty())
        fail("parsed condition has a problem", text, problem);
    const QString canonical = alarmText(alarm, locale);
    try {
        if (!(parseAlarm(canonical, locale) == alarm))
            fail("canonical text reads back differently", text, canonical);
    } catch (const AlarmTextError& e) {
        fail("canonical text is refused", text, canonical + QStringLiteral(" → ") + e.message());
    }
    return 0;
}
