#pragma once

#include "device/frame.h"

#include <optional>
#include <QByteArray>
#include <QByteArrayView>

namespace wavelo::recording {

// The recording file: UTF-8 with a byte order mark (so a spreadsheet opened by double-click
// reads it as UTF-8), one header line, then one row per decoded frame, ";" between columns and
// CR LF after each row: device time stamp in ms, the time as ISO 8601 UTC with milliseconds,
// counts A, B, C, D, the inputs, then A and B in volts with the chosen decimal separator.

inline constexpr QByteArrayView recordingBom("\xEF\xBB\xBF");
// The header line without its line end; a file that starts with it (after the mark) is a
// recording.
QByteArray recordingHeader();

// Formats rows by hand: a recording at 1 ms polling formats a thousand rows a second.
class RecordingRowWriter {
public:
    // `decimalPoint` is the locale's decimal separator as UTF-8.
    explicit RecordingRowWriter(QByteArray decimalPoint) : m_point(std::move(decimalPoint)) {}

    void append(QByteArray& out, const device::DeviceSample& sample);

private:
    QByteArray m_point;
    // The ISO text of m_second up to and including the ".", empty before the first row.
    qint64 m_second = 0;
    QByteArray m_secondText;
};

// The ISO 8601 text of a time stamp: "2026-12-17T10:20:03.123Z".
QByteArray isoUtcText(qint64 ms);

// What a row of a recording gives back; the volt and C, D columns follow from these.
struct RecordedFrame {
    qint64 TimeStampMs = 0;
    qint32 CountA = 0;
    qint32 CountB = 0;
    qint32 Inputs = 0;
    friend bool operator==(const RecordedFrame&, const RecordedFrame&) = default;
};

// One row without its line end; nothing when the row is broken (too few columns, a field that
// is no whole number, a value that no frame can carry).
std::optional<RecordedFrame> parseRecordingRow(QByteArrayView row);

// The device frame (30 characters, no line end) that decodes to the given values; the values
// must fit the frame's fields (as parseRecordingRow ensures).
QByteArray frameText(const RecordedFrame& frame);

} // namespace wavelo::recording
