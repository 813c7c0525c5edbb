#pragma once

// The plain way of reading a recording row, field by field with Qt's and the standard library's
// own calls: what parseRecordingRow must answer for every row, kept as the reference for the
// row bench (bench_recordingrow) and the row fuzzer (fuzz_recordingrow).
#include "recording/recordingformat.h"

#include <charconv>
#include <optional>
#include <QByteArrayView>

namespace wavelo::recording::plain {

inline std::optional<qint64> parseInteger(QByteArrayView field, qint64 min, qint64 max) {
    field = field.trimmed();
    if (!field.isEmpty() && field.front() == '+')
        field = field.sliced(1);
    qint64 value = 0;
    const char* first = field.data();
    const char* last = first + field.size();
    if (field.isEmpty())
        return std::nullopt;
    const auto [end, ec] = std::from_chars(first, last, value);
    if (ec != std::errc() || end != last || value < min || value > max)
        return std::nullopt;
    return value;
}

inline std::optional<RecordedFrame> parseRecordingRow(QByteArrayView row) {
    constexpr qint64 MinStamp = -999999999999LL;
    constexpr qint64 MaxStamp = 9999999999999LL;
    constexpr qint64 MinCount = -999;
    constexpr qint64 MaxCount = 9999;
    // Stamp, time, A, B, C, D, inputs; the volts may be cut off in a last row.
    QByteArrayView fields[7];
    qsizetype start = 0;
    for (int i = 0; i < 7; ++i) {
        if (start > row.size())
            return std::nullopt;
        const qsizetype sep = row.indexOf(';', start);
        const qsizetype end = sep < 0 ? row.size() : sep;
        fields[i] = row.sliced(start, end - start);
        start = sep < 0 ? row.size() + 1 : sep + 1;
    }
    const auto stamp = parseInteger(fields[0], MinStamp, MaxStamp);
    const auto a = parseInteger(fields[2], MinCount, MaxCount);
    const auto b = parseInteger(fields[3], MinCount, MaxCount);
    const auto inputs = parseInteger(fields[6], MinCount, MaxCount);
    if (!stamp || !a || !b || !inputs || fields[1].isEmpty())
        return std::nullopt;
    return RecordedFrame{*stamp, qint32(*a), qint32(*b), qint32(*inputs)};
}

} // namespace wavelo::recording::plain
