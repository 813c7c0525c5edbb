#pragma once

#include "recording/indexreader.h"
#include "recording/recordingformat.h"
#include "traces/bittrace.h"
#include "traces/timetrace.h"
#include "traces/xytrace.h"

#include <optional>
#include <QLocale>
#include <QString>
#include <QStringList>
#include <span>
#include <vector>

namespace wavelo::ui {

// What the "Messwerte" window shows of a recorder: the values at the cursors with their
// differences, and the statistics over the span between them. Every number comes from the
// stored records; a value that does not exist reads "—".
struct MeasurementTable {
    // The first row names the columns.
    std::vector<QStringList> rows;
};
struct Measurements {
    MeasurementTable cursors;
    // What the statistics cover ("Datensatz 12 bis 40", "alle 1500 Datensätze").
    QString span;
    MeasurementTable statistics;
    // Per input over the same span, where the statistics table holds only the voltages.
    MeasurementTable inputs;
    QString note;
};

// The stamp of "no value".
inline const QString NoValue = QStringLiteral("—");

// The records of a time chart as they are shown: the copy of a paused view or the trace's own.
template <class Point> struct SweptRecords {
    std::span<const Point> records;
    // The device stamp of the sweep's first record.
    qint64 startMs = 0;
};

// Cursors are record indexes into the records given; one outside them counts as not set.
// `counts`: the statistics in counts rather than volts.
Measurements tyMeasurements(SweptRecords<traces::TyPoint> shown, int channelSet,
                            std::optional<int> a, std::optional<int> b, bool counts,
                            const QLocale& locale);
Measurements bitMeasurements(SweptRecords<traces::BitPoint> shown, std::optional<int> a,
                             std::optional<int> b, const QLocale& locale);
Measurements xyMeasurements(std::span<const traces::XyPoint> points, std::span<const qint64> stamps,
                            int xAxis, int yAxis, std::optional<int> cursor, bool counts,
                            const QLocale& locale);

// The read-out of a recording: the records the cursors stand on (none: not set), and the
// statistics of the span `spanText` names, with A and B and per input (none: the rows could
// not be read).
Measurements recordingMeasurements(const std::optional<recording::RecordedFrame>& a,
                                   const std::optional<recording::RecordedFrame>& b,
                                   const std::optional<recording::SpanStatistics>& span,
                                   const QString& spanText, bool counts, const QLocale& locale);

// The tooltip of the record under the pointer.
QString tyRecordTip(SweptRecords<traces::TyPoint> shown, int index, int channelSet,
                    const QLocale& locale);
QString bitRecordTip(SweptRecords<traces::BitPoint> shown, int index, const QLocale& locale);
QString xyRecordTip(std::span<const traces::XyPoint> points, std::span<const qint64> stamps,
                    int index, int xAxis, int yAxis, const QLocale& locale);

// The tables as the clipboard takes them: TAB between cells, CR LF after every row, a blank
// row between the parts.
QString measurementsText(const Measurements& m);

// A device stamp as people read it: "2026-12-18 06:11:17,340" in UTC, with the locale's decimal
// separator before the milliseconds.
QString utcStampText(qint64 stampMs, const QLocale& locale);

} // namespace wavelo::ui
