#pragma once

#include "conditions/condition.h"

#include <QLocale>
#include <QString>
#include <QStringView>
#include <stdexcept>

namespace wavelo::conditions {

// A text that is no alarm: where (0-based index of the character) and why, in German.
class AlarmTextError : public std::runtime_error {
public:
    AlarmTextError(qsizetype position, const QString& reason);
    qsizetype position() const { return m_position; }
    const QString& reason() const { return m_reason; }
    // "Stelle N: reason" with N counted from 1, for the user.
    QString message() const;

private:
    qsizetype m_position;
    QString m_reason;
};

// The longest text the dialogs take: with the longest condition and actions written out, any
// such alarm still fits in a settings value (2047 characters).
inline constexpr qsizetype MaxAlarmTextLength = 1000;

// The one text form of an alarm, as the settings file stores it, the dialog edits it and the
// recorder's --alarm takes it, e.g. "Überspannung: A steigt über 2,5 V hyst 0,1 -> Ausgang 7 ein,
// markieren". Numbers take the locale's decimal separator, and a point always. Throws
// AlarmTextError; a text that parses also passes conditionProblem.
Alarm parseAlarm(QStringView text, const QLocale& locale = QLocale());
// A condition alone, e.g. "A steigt über 2,5 V hyst 0,1", as a recorder's trigger takes it.
Condition parseCondition(QStringView text, const QLocale& locale = QLocale());
QString conditionText(const Condition& condition, const QLocale& locale = QLocale());
// The text parseAlarm reads back to the same alarm, numbers with the locale's separator.
QString alarmText(const Alarm& alarm, const QLocale& locale = QLocale());

} // namespace wavelo::conditions
