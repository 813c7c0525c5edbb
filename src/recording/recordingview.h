#pragma once

#include "recording/indexreader.h"
#include "recording/recordingtimeline.h"

#include <memory>
#include <optional>
#include <QList>
#include <QString>
#include <vector>

namespace wavelo::recording {

// What the view shows of its span: per pixel column the extremes of the rows it covers, or,
// zoomed in far enough, the rows themselves.
struct ViewPicture {
    enum class Kind { Empty, Columns, Records };
    Kind kind = Kind::Empty;
    qint64 fromMs = 0;
    qint64 toMs = 0;
    // Columns: one per pixel column; a column without rows (count 0) lies in a gap.
    QList<ColumnExtent> columns;
    // Records: the rows in the span, and the nearest one beyond each edge, so lines reach them.
    std::vector<RecordedFrame> records;
};

// The windowless part of the recording browser: a recording (one file, or a recorder's files
// as one timeline, see RecordingTimeline) with its indexes (built here in slices where none
// fits), and the span of the device's time on screen with the arithmetic of zooming and
// panning it. A file still being written is followed as it grows.
class RecordingView {
public:
    enum class OpenResult { Ready, NeedsIndex, NotRecording };
    // The narrowest span on screen: at 1 ms steps single records still stand apart.
    static constexpr qint64 MinSpanMs = 10;
    // A pause longer than this many median steps is a gap, not a line.
    static constexpr int GapSteps = 3;

    RecordingView();
    ~RecordingView();

    // A file, a folder or FOLDER/NAME, as RecordingTimeline::open takes them. Ready: its
    // indexes are checked and the whole span is shown (or, for one of a recorder's files, that
    // file's span). NeedsIndex: notice() says why where an index was refused, and buildStep()
    // makes them. NotRecording: message() says why.
    OpenResult open(const QString& path);
    const QString& path() const { return m_path; }
    bool ready() const { return m_ready; }
    // What the user should know about the recording (RecordingTimeline::notices), at most a
    // few lines; empty when all is well.
    const QString& notice() const { return m_notice; }
    // Why something failed (open, build, a question to the file).
    const QString& message() const { return m_message; }

    // Reads one more slice; true when the build is over: ready(), or failed with message().
    bool buildStep(qint64 bytes = 8 << 20);
    bool building() const { return m_timeline.building(); }
    // Done so far, 0 to 1.
    double buildProgress() const;
    // Drops the build; no index is written.
    void cancelBuild();

    // Follows a recording being written: its new rows, its files renamed when finished, a new
    // file of its recorder. A span that reached the end follows the end (the whole span stays
    // whole); any other stays where it is. True when the picture is to be drawn again.
    bool refresh(qint64 bytes = 8 << 20);
    bool following() const { return m_timeline.following(); }
    // Where one file ends and the next begins, for the picture to mark.
    std::vector<FileBreak> breaks() const { return m_timeline.breaks(); }
    // The events journals beside the files shown (see RecordingTimeline::journalPaths).
    QStringList journalPaths() const { return m_timeline.journalPaths(); }
    const RecordingTimeline& timeline() const { return m_timeline; }

    quint64 rowCount() const;
    qint64 firstMs() const { return m_firstMs; }
    // After the last record: the whole span is [firstMs, endMs).
    qint64 endMs() const { return m_endMs; }
    qint64 medianStepMs() const { return m_medianStepMs; }
    bool isGap(qint64 fromMs, qint64 toMs) const {
        return toMs - fromMs > GapSteps * m_medianStepMs;
    }

    void setColumns(int columns);
    int columns() const { return m_columns; }
    qint64 fromMs() const { return m_fromMs; }
    qint64 toMs() const { return m_toMs; }
    qint64 spanMs() const { return m_toMs - m_fromMs; }

    // Any span, kept within the recording and no narrower than MinSpanMs.
    void setSpan(qint64 fromMs, qint64 toMs);
    void showAll();
    // Multiplies the span by `factor` (below 1 zooms in), keeping the time at `anchor` (0 the
    // left edge, 1 the right) where it is.
    void zoom(double factor, double anchor = 0.5);
    // Moves the span by `fraction` of its width (positive: later).
    void pan(double fraction);
    void panMs(qint64 ms);
    // Centres the span on the time.
    void jumpTo(qint64 ms);
    // The time at the left edge of pixel column `column` and the column of a time.
    qint64 timeAt(double column) const;
    double columnOf(qint64 ms) const;

    // The stored record nearest to `ms` (the earlier of two as near): where a cursor stands.
    // Nothing in an empty recording, or when the rows cannot be read (message() says why).
    std::optional<RecordedFrame> recordNear(qint64 ms);
    // Exactly the records whose stamps lie in [fromMs, toMs], as a pass over every row gives
    // them; nothing when the rows cannot be read (message() says why).
    std::optional<SpanStatistics> statistics(qint64 fromMs, qint64 toMs);
    // Saves the records whose stamps lie in [fromMs, toMs] as a recording file: the header
    // line, then exactly those rows as the recording holds them. Nothing is left at `path`
    // when it fails (message() says why).
    bool saveRows(qint64 fromMs, qint64 toMs, const QString& path);

    // Whether the span is narrow enough for single records.
    bool showsRecords() const;
    // The picture of the span; nothing when the file cannot be read (message() says why).
    std::optional<ViewPicture> picture();

private:
    void showTimeline();
    void takeTimeline();
    void takeNotices();

    QString m_path;
    RecordingTimeline m_timeline;
    bool m_ready = false;
    QString m_notice;
    QString m_message;
    qint64 m_firstMs = 0;
    qint64 m_endMs = 0;
    qint64 m_medianStepMs = 1;
    int m_columns = 1;
    qint64 m_fromMs = 0;
    qint64 m_toMs = 0;
};

} // namespace wavelo::recording
