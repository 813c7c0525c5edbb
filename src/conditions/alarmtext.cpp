#include "conditions/alarmtext.h"

#include <initializer_list>
#include <QStringList>

namespace wavelo::conditions {

namespace {

// A piece of the text for a message: a pasted line of any length would otherwise make the
// message as long, and the dialog showing it as wide.
QString excerpt(QStringView text) {
    constexpr qsizetype Kept = 29;
    if (text.size() <= Kept + 1)
        return text.toString();
    const qsizetype kept = text[Kept - 1].isHighSurrogate() ? Kept - 1 : Kept;
    return text.left(kept).toString() + u'…';
}

QString quoted(QStringView text) {
    return u'„' + excerpt(text) + u'“';
}

QString numberText(double value, const QLocale& locale) {
    return locale.toString(value, 'g', QLocale::FloatingPointShortest);
}

QString voltsText(double volts, const QLocale& locale) {
    return numberText(volts, locale) + QStringLiteral(" V");
}

// The same sentence as conditionProblem's, with the numbers in the text's own locale.
QString rangeProblem(const QString& what, double volts, const QLocale& locale) {
    if (volts >= 0 && volts <= MaxVolts)
        return QString();
    return QStringLiteral("%1 %2 liegt außerhalb von %3 bis %4.")
        .arg(what, voltsText(volts, locale), locale.toString(0), voltsText(MaxVolts, locale));
}

struct Number {
    double value = 0;
    qsizetype at = 0;
};

// Reads the text from left to right; every refusal names the place of the token at fault.
class Parser {
public:
    Parser(QStringView text, const QLocale& locale) : m_text(text), m_locale(locale) {}

    Alarm alarm() {
        if (m_text.trimmed().isEmpty())
            fail(0, QStringLiteral("Der Text ist leer."));
        Alarm alarm;
        alarm.name = name();
        alarm.condition = condition();
        if (atEnd())
            return alarm;
        if (!takeArrow())
            tooMuch(m_afterCondition);
        actions(alarm);
        return alarm;
    }

    // A condition alone, as a recorder's trigger takes it: no name, no actions.
    Condition onlyCondition() {
        if (m_text.trimmed().isEmpty())
            fail(0, QStringLiteral("Der Text ist leer."));
        Condition c = condition();
        if (!atEnd())
            tooMuch(QStringLiteral("das Ende"));
        return c;
    }

private:
    [[noreturn]] void fail(qsizetype at, const QString& reason) const {
        throw AlarmTextError(at, reason);
    }

    void skipSpace() {
        while (m_pos < m_text.size() && m_text[m_pos].isSpace())
            ++m_pos;
    }

    bool atEnd() {
        skipSpace();
        return m_pos >= m_text.size();
    }

    bool isWordChar(qsizetype at) const {
        return at < m_text.size() && m_text[at].isLetterOrNumber();
    }

    // The token at `at` for a message: a word, or the one character that stands there.
    QStringView tokenAt(qsizetype at) const {
        qsizetype end = at;
        while (isWordChar(end))
            ++end;
        if (end == at)
            end = at + (m_text[at].isHighSurrogate() && at + 1 < m_text.size() ? 2 : 1);
        return m_text.mid(at, end - at);
    }

    // A keyword, in any case and as a whole word.
    bool take(QStringView word) {
        skipSpace();
        if (m_text.mid(m_pos, word.size()).compare(word, Qt::CaseInsensitive) != 0 ||
            (word.back().isLetterOrNumber() && isWordChar(m_pos + word.size())))
            return false;
        m_pos += word.size();
        return true;
    }

    bool take(std::initializer_list<QStringView> spellings) {
        for (const QStringView word : spellings)
            if (take(word))
                return true;
        return false;
    }

    // A keyword of two words once its first one stood there: the second one must follow.
    bool takePair(std::initializer_list<QStringView> first,
                  std::initializer_list<QStringView> second) {
        if (!take(first))
            return false;
        if (!take(second))
            unknown(quoted(*second.begin()));
        return true;
    }

    bool takeArrow() { return take(u"->") || take(u"→"); }

    [[noreturn]] void unknown(const QString& expected) {
        if (atEnd())
            fail(m_pos, QStringLiteral("Hier endet der Text; erwartet: %1.").arg(expected));
        fail(m_pos, QStringLiteral("%1 ist nicht bekannt; erwartet: %2.")
                        .arg(quoted(tokenAt(m_pos)), expected));
    }

    [[noreturn]] void tooMuch(const QString& expected) {
        skipSpace();
        fail(m_pos, QStringLiteral("%1 ist hier zu viel; erwartet: %2.")
                        .arg(quoted(tokenAt(m_pos)), expected));
    }

    QString name() {
        const qsizetype colon = m_text.indexOf(u':');
        if (colon < 0)
            return QString();
        const QStringView before = m_text.left(colon);
        // A colon after the arrow belongs to the actions, and the text has no name.
        if (before.contains(u"->") || before.contains(u'→'))
            return QString();
        const QStringView name = before.trimmed();
        if (name.isEmpty())
            fail(colon, QStringLiteral("Vor dem „:“ fehlt der Name."));
        m_pos = colon + 1;
        return name.toString();
    }

    // The value of a digit in ASCII or in the locale's own digits; -1 for any other character.
    int digitAt(qsizetype at) const {
        if (at >= m_text.size())
            return -1;
        const char16_t c = m_text[at].unicode();
        if (c >= u'0' && c <= u'9')
            return c - u'0';
        const QString zero = m_locale.zeroDigit();
        if (zero.size() == 1 && c >= zero[0].unicode() && c <= zero[0].unicode() + 9)
            return c - zero[0].unicode();
        return -1;
    }

    // The length of one of `spellings` at `at` (in any case), or 0.
    qsizetype lengthOfAny(qsizetype at, std::initializer_list<QStringView> spellings) const {
        for (const QStringView s : spellings)
            if (!s.isEmpty() && m_text.mid(at, s.size()).compare(s, Qt::CaseInsensitive) == 0)
                return s.size();
        return 0;
    }

    // Appends the digits at `at` to `plain` in ASCII and returns the place after them.
    qsizetype digitsAt(qsizetype at, QString& plain) const {
        for (int d = digitAt(at); d >= 0; d = digitAt(++at))
            plain += QChar(u'0' + d);
        return at;
    }

    // A decimal number: a comma (the form is German) or a point, whatever the locale, or the
    // locale's own separator, and the exponent the locale writes
    // for very small numbers, so that every number alarmText writes reads back.
    Number number(const QString& what) {
        skipSpace();
        const qsizetype start = m_pos;
        const QString minus = m_locale.negativeSign();
        const QString plus = m_locale.positiveSign();
        QString plain;
        qsizetype at = start;
        if (const qsizetype n = lengthOfAny(at, {u"-", minus})) {
            plain += u'-';
            at += n;
        }
        const qsizetype integerEnd = digitsAt(at, plain);
        bool digits = integerEnd > at;
        at = integerEnd;
        if (const qsizetype n = lengthOfAny(at, {u".", u",", m_locale.decimalPoint()});
            n > 0 && digitAt(at + n) >= 0) {
            plain += u'.';
            at = digitsAt(at + n, plain);
            digits = true;
        }
        if (!digits) {
            if (start >= m_text.size())
                fail(start, QStringLiteral("Hier fehlt %1.").arg(what));
            fail(start, QStringLiteral("%1 ist keine Zahl; hier gehört %2 hin.")
                            .arg(quoted(tokenAt(start)), what));
        }
        if (const qsizetype e = lengthOfAny(at, {u"e", m_locale.exponential()})) {
            QString exponent = QStringLiteral("e");
            qsizetype after = at + e;
            if (const qsizetype n = lengthOfAny(after, {u"-", minus})) {
                exponent += u'-';
                after += n;
            } else if (const qsizetype n = lengthOfAny(after, {u"+", plus})) {
                after += n;
            }
            const qsizetype end = digitsAt(after, exponent);
            if (end > after) {
                plain += exponent;
                at = end;
            }
        }
        m_pos = at;
        bool ok = false;
        const double value = QLocale::c().toDouble(plain, &ok);
        if (!ok)
            fail(start, QStringLiteral("Die Zahl %1 ist zu groß oder zu klein.")
                            .arg(quoted(m_text.mid(start, at - start))));
        // "-0" is a zero like any other.
        return {value + 0.0, start};
    }

    // A level in volts, the unit being optional.
    double volts(const QString& what, const QString& problemWhat) {
        const Number n = number(what);
        take(u"V");
        if (const QString problem = rangeProblem(problemWhat, n.value, m_locale);
            !problem.isEmpty())
            fail(n.at, problem);
        m_lastNumberAt = n.at;
        return n.value;
    }

    double hysteresis() {
        if (!take(u"hyst")) {
            m_afterCondition = QStringLiteral("„hyst“, „->“ oder das Ende");
            return 0;
        }
        return volts(QStringLiteral("die Hysterese"), QStringLiteral("Die Hysterese"));
    }

    // A hysteresis whose way back cannot be gone is refused at its number.
    void failOnWayBack(const QString& problem) const {
        if (!problem.isEmpty())
            fail(m_lastNumberAt, problem);
    }

    // The number of an input or output: one digit 0 … 7.
    int portNumber(const QString& kind, const QString& all) {
        skipSpace();
        const qsizetype at = m_pos;
        qsizetype end = at;
        while (end < m_text.size() && m_text[end].unicode() >= u'0' &&
               m_text[end].unicode() <= u'9')
            ++end;
        if (end == at || isWordChar(end)) {
            if (at >= m_text.size())
                fail(at, QStringLiteral("Hier fehlt die Nummer des %1s (0 bis 7).").arg(kind));
            fail(at, QStringLiteral("%1 ist keine Nummer eines %2s (0 bis 7).")
                         .arg(quoted(tokenAt(at)), kind));
        }
        const QStringView digits = m_text.mid(at, end - at);
        if (digits.size() != 1 || digits[0] > u'7')
            fail(at, QStringLiteral("Einen %1 %2 gibt es nicht; es gibt nur die %3 0 bis 7.")
                         .arg(kind, excerpt(digits), all));
        m_pos = end;
        return digits[0].unicode() - u'0';
    }

    Condition condition() {
        m_afterCondition = QStringLiteral("„->“ oder das Ende");
        if (take({u"Eingänge", u"Eingaenge"}))
            return inputPattern();
        if (take(u"Eingang"))
            return oneInput();
        const Channel channels[] = {Channel::A, Channel::B, Channel::C, Channel::D};
        for (const Channel channel : channels)
            if (take(QString(QChar(u'A' + int(channel)))))
                return levelCondition(channel);
        unknown(QStringLiteral("A, B, C, D, „Eingang“ oder „Eingänge“"));
    }

    Condition levelCondition(Channel channel) {
        Crossing crossing{channel, Edge::Rising, 0, 0};
        if (takePair({u"steigt"}, {u"über", u"ueber"}))
            crossing.edge = Edge::Rising;
        else if (takePair({u"fällt", u"faellt"}, {u"unter"}))
            crossing.edge = Edge::Falling;
        else if (take(u"kreuzt"))
            crossing.edge = Edge::Either;
        else if (take(u"innerhalb"))
            return window(channel, true);
        else if (take({u"außerhalb", u"ausserhalb"}))
            return window(channel, false);
        else
            unknown(QStringLiteral(
                "„steigt über“, „fällt unter“, „kreuzt“, „innerhalb“ oder „außerhalb“"));
        crossing.levelVolts = volts(QStringLiteral("der Pegel"), QStringLiteral("Der Pegel"));
        crossing.hysteresisVolts = hysteresis();
        failOnWayBack(hysteresisProblem(crossing, m_locale));
        return crossing;
    }

    Condition window(Channel channel, bool inside) {
        Window window{channel, inside, 0, 0, 0};
        window.lowVolts =
            volts(QStringLiteral("die untere Grenze"), QStringLiteral("Die untere Grenze"));
        if (!take(u"bis"))
            unknown(QStringLiteral("„bis“"));
        window.highVolts =
            volts(QStringLiteral("die obere Grenze"), QStringLiteral("Die obere Grenze"));
        if (window.lowVolts > window.highVolts)
            fail(m_lastNumberAt, QStringLiteral("Die obere Grenze %1 liegt unter der unteren %2.")
                                     .arg(voltsText(window.highVolts, m_locale),
                                          voltsText(window.lowVolts, m_locale)));
        window.hysteresisVolts = hysteresis();
        failOnWayBack(hysteresisProblem(window, m_locale));
        return window;
    }

    Condition oneInput() {
        const quint8 bit =
            quint8(1u << portNumber(QStringLiteral("Eingang"), QStringLiteral("Eingänge")));
        if (takePair({u"ändert", u"aendert"}, {u"sich"}))
            return Pattern{bit, 0, true};
        if (!take(u"wird"))
            unknown(QStringLiteral("„wird“ oder „ändert sich“"));
        if (take(u"1"))
            return Pattern{bit, bit, false};
        if (take(u"0"))
            return Pattern{bit, 0, false};
        unknown(QStringLiteral("„0“ oder „1“"));
    }

    Condition inputPattern() {
        skipSpace();
        const qsizetype at = m_pos;
        const QStringView token = isWordChar(at) ? tokenAt(at) : QStringView();
        if (token.isEmpty()) {
            const QString what = QStringLiteral("das Muster der Eingänge (8 Zeichen 0, 1 oder x)");
            if (at >= m_text.size())
                fail(at, QStringLiteral("Hier fehlt %1.").arg(what));
            fail(
                at,
                QStringLiteral("%1 ist kein Muster; erwartet: %2.").arg(quoted(tokenAt(at)), what));
        }
        Pattern pattern;
        bool valid = token.size() == 8;
        for (qsizetype i = 0; valid && i < token.size(); ++i) {
            const quint8 bit = quint8(1u << (7 - i));
            const QChar c = token[i];
            if (c == u'1') {
                pattern.mask |= bit;
                pattern.value |= bit;
            } else if (c == u'0') {
                pattern.mask |= bit;
            } else if (c != u'x' && c != u'X') {
                valid = false;
            }
        }
        if (!valid)
            fail(at, QStringLiteral("%1 ist kein Muster: es braucht genau 8 Zeichen 0, 1 oder x, "
                                    "links Eingang 7.")
                         .arg(quoted(token)));
        if (pattern.mask == 0)
            fail(at, QStringLiteral("Das Muster beachtet keinen Eingang."));
        m_pos = at + token.size();
        if (takePair({u"ändern", u"aendern", u"ändert", u"aendert"}, {u"sich"}))
            pattern.changes = true;
        else if (!takePair({u"wird"}, {u"wahr"}))
            m_afterCondition = QStringLiteral("„wird wahr“, „ändern sich“, „->“ oder das Ende");
        return pattern;
    }

    void actions(Alarm& alarm) {
        QString missing = QStringLiteral("Nach dem Pfeil fehlt eine Aktion.");
        for (;;) {
            if (atEnd() || m_text[m_pos] == u',')
                fail(m_pos, missing);
            action(alarm);
            if (atEnd())
                return;
            if (!take(u","))
                tooMuch(QStringLiteral("„,“ oder das Ende"));
            missing = QStringLiteral("Nach dem Komma fehlt eine Aktion.");
        }
    }

    void action(Alarm& alarm) {
        Actions& actions = alarm.actions;
        const qsizetype at = m_pos;
        const auto repeated = [&](const QString& words) {
            fail(at, QStringLiteral("%1 steht schon in der Liste.").arg(quoted(words)));
        };
        if (take(u"Ausgang")) {
            const int number = portNumber(QStringLiteral("Ausgang"), QStringLiteral("Ausgänge"));
            const auto bit = quint8(1u << number);
            const bool on = take(u"ein");
            if (!on && !take(u"aus"))
                unknown(QStringLiteral("„ein“ oder „aus“"));
            quint8& same = on ? actions.setOutputs : actions.clearOutputs;
            const quint8 other = on ? actions.clearOutputs : actions.setOutputs;
            if (same & bit)
                repeated(QStringLiteral("Ausgang %1 %2").arg(number).arg(on ? u"ein" : u"aus"));
            if (other & bit)
                fail(at, QStringLiteral("Ausgang %1 wird schon %2geschaltet; ein Alarm schaltet "
                                        "einen Ausgang nicht zugleich ein und aus.")
                             .arg(number)
                             .arg(on ? u"aus" : u"ein"));
            same |= bit;
        } else if (take(u"Aufzeichnung")) {
            using Recording = Actions::Recording;
            const bool start = take(u"starten");
            if (!start && !take(u"stoppen"))
                unknown(QStringLiteral("„starten“ oder „stoppen“"));
            const Recording wanted = start ? Recording::Start : Recording::Stop;
            if (actions.recording == wanted)
                repeated(start ? QStringLiteral("Aufzeichnung starten")
                               : QStringLiteral("Aufzeichnung stoppen"));
            if (actions.recording != Recording::Keep)
                fail(at, QStringLiteral("„Aufzeichnung starten“ und „Aufzeichnung stoppen“ "
                                        "schließen einander aus."));
            actions.recording = wanted;
        } else if (take(u"markieren")) {
            if (actions.mark)
                repeated(QStringLiteral("markieren"));
            actions.mark = true;
        } else if (takePair({u"Rampe"}, {u"stoppen"})) {
            if (actions.stopRamp)
                repeated(QStringLiteral("Rampe stoppen"));
            actions.stopRamp = true;
        } else if (take(u"halten")) {
            if (alarm.latched)
                repeated(QStringLiteral("halten"));
            alarm.latched = true;
        } else {
            unknown(QStringLiteral("„Ausgang“, „Aufzeichnung“, „markieren“, „Rampe stoppen“ "
                                   "oder „halten“"));
        }
    }

    QStringView m_text;
    const QLocale& m_locale;
    qsizetype m_pos = 0;
    qsizetype m_lastNumberAt = 0;
    // What may follow the condition, for the message when something else does.
    QString m_afterCondition;
};

QString channelName(Channel channel) {
    return QString(QChar(u'A' + int(channel)));
}

QString hysteresisText(double volts, const QLocale& locale) {
    return volts > 0 ? QStringLiteral(" hyst ") + voltsText(volts, locale) : QString();
}

QString conditionText(const Crossing& crossing, const QLocale& locale) {
    const QString edge = crossing.edge == Edge::Rising    ? QStringLiteral("steigt über")
                         : crossing.edge == Edge::Falling ? QStringLiteral("fällt unter")
                                                          : QStringLiteral("kreuzt");
    return QStringLiteral("%1 %2 %3%4")
        .arg(channelName(crossing.channel), edge, voltsText(crossing.levelVolts, locale),
             hysteresisText(crossing.hysteresisVolts, locale));
}

QString conditionText(const Window& window, const QLocale& locale) {
    return QStringLiteral("%1 %2 %3 bis %4%5")
        .arg(channelName(window.channel),
             window.inside ? QStringLiteral("innerhalb") : QStringLiteral("außerhalb"),
             voltsText(window.lowVolts, locale), voltsText(window.highVolts, locale),
             hysteresisText(window.hysteresisVolts, locale));
}

QString conditionText(const Pattern& pattern, const QLocale&) {
    // One input reads best by its number; a single-bit pattern with a value on a change keeps
    // the eight characters, which alone carry that value.
    const bool oneBit = pattern.mask != 0 && (pattern.mask & (pattern.mask - 1)) == 0;
    if (oneBit && !(pattern.changes && pattern.value != 0)) {
        int input = 0;
        while ((pattern.mask >> input) != 1)
            ++input;
        if (pattern.changes)
            return QStringLiteral("Eingang %1 ändert sich").arg(input);
        return QStringLiteral("Eingang %1 wird %2")
            .arg(input)
            .arg((pattern.value & pattern.mask) ? 1 : 0);
    }
    QString chars;
    for (int input = 7; input >= 0; --input) {
        const int bit = 1 << input;
        chars += !(pattern.mask & bit) ? u'x' : (pattern.value & bit) ? u'1' : u'0';
    }
    return QStringLiteral("Eingänge ") + chars +
           (pattern.changes ? QStringLiteral(" ändern sich") : QString());
}

QStringList actionWords(const Alarm& alarm) {
    const Actions& actions = alarm.actions;
    QStringList words;
    for (int output = 0; output < 8; ++output) {
        if (actions.setOutputs & (1 << output))
            words << QStringLiteral("Ausgang %1 ein").arg(output);
        if (actions.clearOutputs & (1 << output))
            words << QStringLiteral("Ausgang %1 aus").arg(output);
    }
    if (actions.recording == Actions::Recording::Start)
        words << QStringLiteral("Aufzeichnung starten");
    else if (actions.recording == Actions::Recording::Stop)
        words << QStringLiteral("Aufzeichnung stoppen");
    if (actions.mark)
        words << QStringLiteral("markieren");
    if (actions.stopRamp)
        words << QStringLiteral("Rampe stoppen");
    if (alarm.latched)
        words << QStringLiteral("halten");
    return words;
}

} // namespace

AlarmTextError::AlarmTextError(qsizetype position, const QString& reason)
    : std::runtime_error(
          QStringLiteral("Stelle %1: %2").arg(position + 1).arg(reason).toStdString()),
      m_position(position), m_reason(reason) {
}

QString AlarmTextError::message() const {
    return QStringLiteral("Stelle %1: %2").arg(m_position + 1).arg(m_reason);
}

Alarm parseAlarm(QStringView text, const QLocale& locale) {
    Parser parser(text, locale);
    Alarm alarm = parser.alarm();
    // The parser's own checks are meant to cover every problem; this keeps the promise if not.
    if (const QString problem = conditionProblem(alarm.condition); !problem.isEmpty())
        throw AlarmTextError(0, problem);
    return alarm;
}

Condition parseCondition(QStringView text, const QLocale& locale) {
    Parser parser(text, locale);
    const Condition condition = parser.onlyCondition();
    if (const QString problem = conditionProblem(condition); !problem.isEmpty())
        throw AlarmTextError(0, problem);
    return condition;
}

QString conditionText(const Condition& condition, const QLocale& locale) {
    return std::visit([&](const auto& c) { return conditionText(c, locale); }, condition);
}

QString alarmText(const Alarm& alarm, const QLocale& locale) {
    QString text;
    if (!alarm.name.isEmpty())
        text = alarm.name + QStringLiteral(": ");
    text += std::visit([&](const auto& c) { return conditionText(c, locale); }, alarm.condition);
    const QStringList words = actionWords(alarm);
    if (!words.isEmpty())
        text += QStringLiteral(" -> ") + words.join(QStringLiteral(", "));
    return text;
}

} // namespace wavelo::conditions
