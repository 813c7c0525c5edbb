#pragma once

#include <functional>
#include <QByteArrayView>
#include <QString>
#include <QStringList>
#include <vector>

namespace wavelo::recording {

// An event of a recording's journal (NAME-events.jsonl) as a marker on its time axis: marks,
// alarm firings, the connection lost and back, gaps, files opened and the recording started or
// ended. Other lines of the journal (tries, disk, publishing) are no markers.
struct JournalMarker {
    // The device's stamp where the event carries one (a mark, an alarm, a gap's start), else
    // the host's UTC time the line was written at.
    qint64 timeMs = 0;
    // The journal's own name of the event ("mark", "alarm", "lost" …).
    QString event;
    // Short, German: "Markierung: Schwelle", "Verbindung verloren" …
    QString text;
    friend bool operator==(const JournalMarker&, const JournalMarker&) = default;
};

struct JournalMarkers {
    // In order of time.
    std::vector<JournalMarker> markers;
    // Lines that are no journal line (no JSON object, no event or time): skipped.
    quint64 skippedLines = 0;
    // Why the journal could not be read at all; empty when it was read or is missing, which is
    // no error: a file from elsewhere comes without one.
    QString message;
};

// The journal that belongs to a recording: "messung.csv" keeps "messung-events.jsonl" beside
// it; a recorder's rotated file "NAME-YYYYMMDDTHHMMSSZ.csv" (or "-N.csv", or being written as
// ".part") shares "NAME-events.jsonl" with the recorder's other files. The file's own journal
// wins where both exist.
QString journalPathOf(const QString& csvPath);

JournalMarkers readJournalMarkers(const QString& journalPath);
// The same from the journal's bytes.
JournalMarkers journalMarkersOf(QByteArrayView bytes);

// Markers that stand closer than a few pixels, as one mark on the axis with their count.
struct MarkerGroup {
    // Of the group's first marker.
    qint64 timeMs = 0;
    double column = 0;
    QStringList texts;
    int count() const { return int(texts.size()); }
};

// The markers in [fromMs, toMs) grouped: a marker joins the group before it while it stands
// less than `mergeColumns` columns after the group's first. `columnOf` maps a time to its
// column.
std::vector<MarkerGroup> groupMarkers(const std::vector<JournalMarker>& markers, qint64 fromMs,
                                      qint64 toMs, const std::function<double(qint64)>& columnOf,
                                      double mergeColumns);

} // namespace wavelo::recording
