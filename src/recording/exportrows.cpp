/*
 * Turns recorded points into text with one row per point, TAB between columns and the decimal
 * separator of the given locale. tyRows, xyRows and bitRows look the separator up once, then
 * append each cell straight to one string through shared number helpers. The header functions give
 * the matching column names, and csvText joins a header to such rows by changing the TABs to
 * semicolons. No state is kept between calls, so the caller must give tyHeader and tyRows the same
 * channel set for their columns to line up.
 */
#include "recording/exportrows.h"

#include "device/frame.h"

#include <charconv>
#include <cmath>
#include <cstddef>

namespace wavelo::recording {

namespace {

const QChar Tab = u'\t';
constexpr QLatin1StringView RowEnd("\r\n");

// Room for any double in fixed notation with the few decimals written here.
constexpr std::size_t FixedBufferSize = 400;

void AppendInteger(QString& out, qint32 value) {
    // The longest value, -2147483648, takes 11 characters. to_chars writes no terminating zero, so
    // the length comes from `end`.
    char buf[16];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value);
    Q_UNUSED(ec);
    out.append(QLatin1StringView(buf, end - buf));
}

// The point is found by counting back from the end, so `decimals` must be at least 1.
void AppendFixed(QString& out, double value, int decimals, QStringView decimalPoint) {
    // Infinity and NaN have no decimal point, so counting back from the end would split their text
    // in the wrong place.
    if (!std::isfinite(value)) {
        out.append(QString::number(value));
        return;
    }
    char buf[FixedBufferSize];
    const auto [end, ec] =
        std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
    Q_UNUSED(ec);
    // For -1.5 with two decimals the buffer holds "-1.50": `end` minus 3 is the point, so "-1",
    // the separator and "50" are appended.
    const char* point = end - decimals - 1;
    out.append(QLatin1StringView(buf, point - buf));
    out.append(decimalPoint);
    out.append(QLatin1StringView(point + 1, decimals));
}

// Times keep the device's millisecond, so rows polled faster than every 10 ms stay apart.
void AppendSeconds(QString& out, qint32 elapsedMs, QStringView decimalPoint) {
    // 1234 ms becomes 1.234; an integer divisor would drop the milliseconds before they are
    // formatted.
    AppendFixed(out, elapsedMs / 1000.0, 3, decimalPoint);
}

// A row is about this long per column, which keeps the text from growing in many small steps.
constexpr qsizetype ColumnEstimate = 8;

} // namespace

void appendFixedTwo(QString& out, double value, QStringView decimalPoint) {
    AppendFixed(out, value, 2, decimalPoint);
}

QString fixedTwo(double value, const QLocale& locale) {
    QString text;
    appendFixedTwo(text, value, locale.decimalPoint());
    return text;
}

QString tyRows(std::span<const traces::TyPoint> records, int channelSet, const QLocale& locale) {
    QString text;
    if (records.empty())
        return text;
    const QString decimalPoint = locale.decimalPoint();
    int columns = 1;
    for (int channel = 0; channel < traces::TyChannels; ++channel)
        columns += traces::tyChannelShown(channelSet, channel) ? 1 : 0;
    // `columns` includes the time, so two shown channels give 3 * 8 + 2 = 26 characters a row.
    // This is only a reservation: longer rows still fit, as the string grows.
    text.reserve(qsizetype(records.size()) * (columns * ColumnEstimate + 2));
    for (const traces::TyPoint& p : records) {
        AppendSeconds(text, p.elapsed, decimalPoint);
        for (int channel = 0; channel < traces::TyChannels; ++channel) {
            if (!traces::tyChannelShown(channelSet, channel))
                continue;
            text.append(Tab);
            appendFixedTwo(text, traces::tyChannelCount(p, channel) / device::CountsPerVolt,
                           decimalPoint);
        }
        text.append(RowEnd);
    }
    return text;
}

QString xyRows(std::span<const traces::XyPoint> records, const QLocale& locale) {
    QString text;
    if (records.empty())
        return text;
    const QString decimalPoint = locale.decimalPoint();
    text.reserve(qsizetype(records.size()) * (2 * ColumnEstimate + 2));
    for (const traces::XyPoint& p : records) {
        appendFixedTwo(text, p.x / device::CountsPerVolt, decimalPoint);
        text.append(Tab);
        appendFixedTwo(text, p.y / device::CountsPerVolt, decimalPoint);
        text.append(RowEnd);
    }
    return text;
}

QString bitRows(std::span<const traces::BitPoint> records, const QLocale& locale) {
    QString text;
    if (records.empty())
        return text;
    const QString decimalPoint = locale.decimalPoint();
    text.reserve(qsizetype(records.size()) * (2 * ColumnEstimate + 2));
    for (const traces::BitPoint& p : records) {
        AppendSeconds(text, p.elapsed, decimalPoint);
        text.append(Tab);
        AppendInteger(text, p.inputs);
        text.append(RowEnd);
    }
    return text;
}

QString tyHeader(int channelSet) {
    QString header = QStringLiteral("Zeit [s]");
    const QChar names[traces::TyChannels] = {u'A', u'B', u'C', u'D'};
    // The same test and order as in tyRows: with A and C shown the line is "Zeit [s];A [V];C [V]".
    for (int channel = 0; channel < traces::TyChannels; ++channel) {
        if (traces::tyChannelShown(channelSet, channel))
            header += u';' + names[channel] + QStringLiteral(" [V]");
    }
    return header;
}

QString xyHeader() {
    return QStringLiteral("X [V];Y [V]");
}

QString bitHeader() {
    return QStringLiteral("Zeit [s];Eingänge");
}

QString csvText(const QString& header, QString rows) {
    // `rows` is the function's own copy, so the caller's text keeps its TABs. Cells hold only
    // numbers, so each TAB is a column break, and a decimal comma as in "1,50" stays untouched.
    // Empty rows leave just the header line.
    rows.replace(Tab, u';');
    return header + RowEnd + rows;
}

} // namespace wavelo::recording
