#pragma once

#include "recording/indexbuilder.h"
#include "recording/indexreader.h"
#include "recording/recordingfiles.h"

#include <functional>
#include <memory>
#include <optional>
#include <QList>
#include <QSet>
#include <QString>
#include <QStringList>
#include <vector>

namespace wavelo::recording {

// Where one file of a timeline ends and the next begins.
struct FileBreak {
    // The stamps of the last row of the file before and of the first row of the next.
    qint64 endMs = 0;
    qint64 startMs = 0;
    // The next file's place among the files shown (the first is 1) and its name.
    int file = 0;
    QString fileName;
};

// One recording over time: a single file, or a recorder's rotated files (NAME-….csv, in the
// order of their stamps) one after another, each with its own index. A file still being
// written (".part") has no index file yet and is indexed in memory as it grows. Every question
// is answered as one pass over the rows of all files in their order would answer it.
class RecordingTimeline {
public:
    struct Part {
        // Its path now: a ".part" goes on under its finished name once renamed.
        QString path;
        // What its name says, for the order; nothing for a file not named as a recorder's.
        std::optional<RecordingFileName> name;
        std::unique_ptr<IndexReader> reader;
        // While its index is made; kept for a file being written, to read on where it stopped.
        std::unique_ptr<IndexFileBuild> build;
        bool growing = false;
        // A ".part" without its header line yet: it joins once the line is written.
        bool waiting = false;
        bool dropped = false;
        // Set for the parts that answer: the number of its first row in the whole timeline,
        // and the least and greatest stamp of its rows.
        quint64 firstRow = 0;
        qint64 firstMs = 0;
        qint64 lastMs = 0;

        bool answers() const { return reader && reader->status() == IndexReader::Status::Ready; }
        quint64 rowCount() const { return answers() ? reader->rowCount() : 0; }
        const std::vector<IndexEntry>& blocks() const;
    };

    RecordingTimeline();
    ~RecordingTimeline();
    RecordingTimeline(const RecordingTimeline&) = delete;
    RecordingTimeline& operator=(const RecordingTimeline&) = delete;

    // A file that is no recorder's is shown alone. A recorder's file (NAME-….csv[.part]) or
    // FOLDER/NAME shows all of NAME's files in that folder; a folder shows those of the
    // recorder whose file is newest. False, with message(), when nothing can be shown; else
    // building() tells whether indexes are to be made by buildStep() first.
    bool open(const QString& path);

    // The indexes that are missing or refused, made one file after another.
    bool building() const { return m_building; }
    // Reads up to `bytes` more; true when the build is over: ready(), or failed with message().
    bool buildStep(qint64 bytes = 8 << 20);
    // Done so far over the bytes of all files to be indexed, 0 to 1.
    double buildProgress() const;
    // Drops the build; the index being made is not written, and nothing is shown.
    void cancelBuild();
    bool ready() const { return m_ready; }

    // Follows the files being written (their new whole rows, up to `bytes` of them), their
    // renaming when finished, and new files of the recorder in the folder. True when the rows
    // or the files shown changed.
    bool refresh(qint64 bytes = 8 << 20);
    // Whether a file shown is still being written.
    bool following() const;

    quint64 rowCount() const { return m_rowCount; }
    // The least and greatest stamp of all rows; 0 without rows.
    qint64 firstMs() const { return m_firstMs; }
    qint64 lastMs() const { return m_lastMs; }
    // The median of the blocks' mean steps over all files.
    qint64 medianStepMs() const { return m_medianStepMs; }
    // The span of the file that was opened, when it was opened as one of several.
    std::optional<std::pair<qint64, qint64>> openedFileSpan() const;

    // As IndexReader answers them, over all files: the columns' extremes merged, the sums
    // appended in the files' order, the nearest row of all (the earlier of two as near, the
    // earlier file's of two at one time). Nothing when a file cannot be read (message()).
    std::optional<QList<ColumnExtent>> columns(qint64 fromMs, qint64 toMs, int columns);
    std::optional<SpanStatistics> statisticsOfTimes(qint64 fromMs, qint64 toMs);
    // Rows counted from 0 over all files in their order, both included.
    std::optional<SpanStatistics> statistics(quint64 firstRow, quint64 lastRow);
    std::optional<RecordedFrame> rowNear(qint64 ms);
    // Each row with its stamp in [fromMs, toMs], file after file; false when a file cannot be
    // read (message()) or `sink` stopped.
    bool copyRows(qint64 fromMs, qint64 toMs, const std::function<bool(QByteArrayView)>& sink);
    // The rows with stamps in [fromMs, toMs) in the order of their stamps, and the nearest row
    // beyond each edge; found by stamps, so a clock set back loses none.
    std::optional<std::vector<RecordedFrame>> recordsAround(qint64 fromMs, qint64 toMs);
    // The header line of the first file, for rows saved from the timeline.
    QByteArray headerLine() const;

    // Where each file shown ends and the next begins, in the files' order.
    std::vector<FileBreak> breaks() const;
    // The events journals of what is shown: NAME-events.jsonl of the recorder in its folder,
    // or the one beside a single file (as the window names it); a journal may be missing.
    QStringList journalPaths() const;
    // The recorder whose files are shown; empty for a single file of another name.
    const QString& recorderName() const { return m_name; }
    const QString& folder() const { return m_folder; }
    const std::vector<Part>& parts() const { return m_parts; }
    // The files shown.
    int fileCount() const;

    // What the user should know about the files (German): indexes refused and made anew,
    // files left out, other recorders in the folder, lines that are no rows, a clock that steps
    // back, a file still being written.
    QStringList notices() const;
    // Why something failed: the open, the build, a question to a file.
    const QString& message() const { return m_message; }

private:
    bool openFolder(const QString& folder, QString name, const QString& openedFile);
    bool openParts();
    // Finds the part's index or starts its build; false (and told) when it is no recording.
    bool startPart(Part& part);
    void completeBuild(Part& part);
    void finishBuilding();
    void leaveOut(Part& part, const QString& why);
    bool followPart(Part& part, qint64& budget);
    bool finishGrowing(Part& part);
    void rebuild(Part& part, const QString& why);
    bool folderChanged();
    bool rescan();
    void sortParts();
    void layout();
    bool failed(const Part& part);
    Part* nextToBuild();

    std::vector<Part> m_parts;
    // The decoded blocks of all files within one budget: a week of hourly files read over
    // would otherwise keep each file's blocks in a budget of its own.
    std::shared_ptr<BlockCache> m_cache = std::make_shared<BlockCache>(IndexReader::CacheBytes);
    QString m_folder;
    QString m_name;
    QString m_openedPath;
    // Files of the recorder left out; not tried again until opened anew.
    QSet<QString> m_leftOut;
    QStringList m_notices;
    QString m_message;
    bool m_building = false;
    bool m_ready = false;
    qint64 m_buildTotal = 0;
    qint64 m_buildDone = 0;
    qint64 m_folderModifiedMs = 0;
    quint64 m_rowCount = 0;
    qint64 m_firstMs = 0;
    qint64 m_lastMs = 0;
    qint64 m_medianStepMs = 1;
};

} // namespace wavelo::recording
