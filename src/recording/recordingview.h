#pragma once

#include "recording/indexbuilder.h"
#include "recording/indexreader.h"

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

// The windowless part of the recording browser: one recording file with its index (built here
// in slices where it has none that fits), and the span of the device's time on screen with the
// arithmetic of zooming and panning it.
class RecordingView {
public:
    enum class OpenResult { Ready, NeedsIndex, NotRecording };
    // The narrowest span on screen: at 1 ms steps single records still stand apart.
    static constexpr qint64 MinSpanMs = 10;
    // A pause longer than this many median steps is a gap, not a line.
    static constexpr int GapSteps = 3;

    RecordingView();
    ~RecordingView();

    // Ready: its index is checked and the whole span is shown. NeedsIndex: notice() says why
    // (missing, stale, damaged) and buildStep() makes it. NotRecording: message() says why.
    OpenResult open(const QString& csvPath);
    const QString& path() const { return m_path; }
    bool ready() const { return m_ready; }
    // Why the index is being built; empty when it was fine.
    const QString& notice() const { return m_notice; }
    // Why something failed (open, build, a question to the file).
    const QString& message() const { return m_message; }

    // Reads one more slice; true when the build is over: ready(), or failed with message().
    bool buildStep(qint64 bytes = 8 << 20);
    bool building() const { return m_build != nullptr; }
    // Done so far, 0 to 1.
    double buildProgress() const;
    // Drops the build; no index is written.
    void cancelBuild();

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
    void showIndex();
    std::optional<std::vector<RecordedFrame>> recordsOfSpan();

    QString m_path;
    IndexReader m_reader;
    std::unique_ptr<IndexFileBuild> m_build;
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
