#include "device/frame.h"

#include <algorithm>
#include <optional>
#include <QDate>
#include <QDateTime>
#include <QTime>

namespace wavelo::device {

namespace {

// 1-based positions of the numeric fields, as the device lays them out.
struct FieldSpan {
    qsizetype first;
    qsizetype length;
};
constexpr FieldSpan TimeStampField{3, 13};
constexpr FieldSpan CountAField{17, 4};
constexpr FieldSpan CountBField{22, 4};
constexpr FieldSpan InputsField{27, 4};

QByteArrayView cut(const QByteArray& frame, FieldSpan span) {
    return QByteArrayView(frame).sliced(span.first - 1, span.length);
}

// Leading blanks, an optional sign, then digits to the end. The fields hold at most 13
// characters, so the value cannot overflow 64 bits.
std::optional<qint64> parseSignedDecimal(QByteArrayView field) {
    const qsizetype n = field.size();
    qsizetype i = 0;
    while (i < n && field[i] == ' ')
        ++i;
    bool negative = false;
    if (i < n && (field[i] == '+' || field[i] == '-')) {
        negative = field[i] == '-';
        ++i;
    }
    if (i == n)
        return std::nullopt;
    qint64 value = 0;
    for (; i < n; ++i) {
        const char c = field[i];
        if (c < '0' || c > '9')
            return std::nullopt;
        value = value * 10 + (c - '0');
    }
    return negative ? -value : value;
}

// A NUL would cut the message short wherever it is shown as a C string.
QString quotedFieldText(QByteArrayView field) {
    QString text = QString::fromLatin1(field);
    text.replace(QChar(u'\0'), QChar(QChar::ReplacementCharacter));
    return u'\'' + text + u'\'';
}

qint32 toCount(QByteArrayView field) {
    const auto value = parseSignedDecimal(field);
    if (!value)
        throw FrameFieldError(field.toByteArray(),
                              quotedFieldText(field) +
                                  QStringLiteral(" is not a valid integer value"));
    return qint32(*value);
}

qint64 toTimeStamp(QByteArrayView field) {
    const auto value = parseSignedDecimal(field);
    if (!value)
        throw FrameFieldError(field.toByteArray(),
                              quotedFieldText(field) + QStringLiteral(" is not a valid number"));
    return *value;
}

qint64 floorDiv(qint64 a, qint64 b) {
    const qint64 q = a / b;
    return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

// Rewrites every year pattern outside quoted literals as "yyyy": a two-digit year is
// ambiguous once stamps reach past 2038 or before 1970.
QString withFourDigitYear(const QString& format) {
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < format.size(); ++i) {
        const QChar c = format[i];
        if (c == u'\'') {
            quoted = !quoted;
            out += c;
        } else if (!quoted && c == u'y') {
            while (i + 1 < format.size() && format[i + 1] == u'y')
                ++i;
            out += QStringLiteral("yyyy");
        } else {
            out += c;
        }
    }
    return out;
}

// The time is always UTC, so a zone name in the long format would only mislead.
QString withoutTimeZone(const QString& format) {
    QString out;
    bool quoted = false;
    for (const QChar c : format) {
        if (c == u'\'')
            quoted = !quoted;
        if (!quoted && c == u't')
            continue;
        out += c;
    }
    return out.trimmed();
}

} // namespace

FrameFieldError::FrameFieldError(const QByteArray& fieldText, const QString& message)
    : std::runtime_error(message.toStdString()), m_fieldText(fieldText), m_message(message) {
}

QByteArray removeLineFeeds(QByteArray text) {
    text.removeIf([](char c) { return c == '\n'; });
    return text;
}

QByteArray removeCarriageReturns(QByteArray text) {
    text.removeIf([](char c) { return c == '\r'; });
    return text;
}

QByteArray cleanReceivedText(QByteArray text) {
    return removeCarriageReturns(removeLineFeeds(std::move(text)));
}

bool isFrame(const QByteArray& text) {
    return text.size() == FrameLength && text.startsWith("][");
}

DeviceSample decodeFrame(const QByteArray& frame) {
    if (!isFrame(frame))
        throw std::invalid_argument("DecodeFrame: text is not a frame");
    const QByteArrayView a = cut(frame, CountAField);
    const QByteArrayView b = cut(frame, CountBField);
    const QByteArrayView inputs = cut(frame, InputsField);
    const QByteArrayView stamp = cut(frame, TimeStampField);
    const QByteArrayView c = a;
    const QByteArrayView d = b;

    DeviceSample sample;
    sample.CountA = toCount(a);
    sample.CountB = toCount(b);
    sample.CountC = toCount(c);
    sample.CountD = toCount(d);
    sample.Inputs = toCount(inputs);
    sample.TimeStampMs = toTimeStamp(stamp);
    return sample;
}

double epochSecondsToDateTime(qint64 secs) {
    return double(secs) / 86400.0 + 25569.0;
}

namespace {

// The date and time of a whole second, then ".".
QString secondText(qint64 secs, const QLocale& locale) {
    const QDateTime when = QDateTime::fromSecsSinceEpoch(secs, Qt::UTC);
    const QString dateText =
        locale.toString(when.date(), withFourDigitYear(locale.dateFormat(QLocale::ShortFormat)));
    const QString timeText =
        locale.toString(when.time(), withoutTimeZone(locale.timeFormat(QLocale::LongFormat)));
    return dateText + u' ' + timeText + u'.';
}

// The three digits of the milliseconds into the shown second.
QString millisText(const QByteArray& frame, const DeviceSample& sample) {
    // The frame's own digits are the milliseconds into the shown second only when they are
    // digits and the stamp is not negative: a blank- or sign-padded field ("  +12") and a stamp
    // before the epoch (which counts back from the next second) need them from the value.
    const QByteArray digits = frame.mid(12, 3);
    const bool ownDigits =
        sample.TimeStampMs >= 0 && digits.size() == 3 &&
        std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; });
    if (ownDigits)
        return QString::fromLatin1(digits);
    // The remainder, not stamp - secs * 1000, which overflows near the smallest stamp.
    const qint64 rest = sample.TimeStampMs % 1000;
    return QString::number(rest < 0 ? rest + 1000 : rest).rightJustified(3, u'0');
}

} // namespace

QString frameTimeText(const QByteArray& frame, const DeviceSample& sample, const QLocale& locale) {
    return secondText(floorDiv(sample.TimeStampMs, 1000), locale) + millisText(frame, sample);
}

QString FrameTimeTexts::text(const QByteArray& frame, const DeviceSample& sample,
                             const QLocale& locale) {
    const qint64 secs = floorDiv(sample.TimeStampMs, 1000);
    if (m_secondText.isEmpty() || secs != m_second || locale != m_locale) {
        m_secondText = secondText(secs, locale);
        m_second = secs;
        m_locale = locale;
    }
    return m_secondText + millisText(frame, sample);
}

} // namespace wavelo::device
