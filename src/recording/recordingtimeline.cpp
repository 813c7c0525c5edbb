#include "recording/recordingtimeline.h"

#include "recording/recordingformat.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <stdexcept>

namespace wavelo::recording {

namespace {

QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("wavelo::recording::RecordingTimeline", text, nullptr, n);
}

QString native(const QString& path) {
    return QDir::toNativeSeparators(path);
}

QString fileNameOf(const QString& path) {
    return QFileInfo(path).fileName();
}

QString isoText(qint64 ms) {
    return QString::fromLatin1(isoUtcText(ms));
}

const QString PartSuffix = QStringLiteral(".part");

// A folder changed this recently may change again within the same tick of its clock.
constexpr qint64 UnsettledFolderMs = 2000;
// File names listed in one notice at most.
constexpr int NamesListed = 5;

QString listed(const QStringList& names) {
    QStringList shown = names.mid(0, NamesListed);
    for (QString& name : shown)
        name = u'"' + name + u'"';
    QString text = shown.join(QStringLiteral(", "));
    if (names.size() > NamesListed)
        text += tr(" und %n weitere", int(names.size() - NamesListed));
    return text;
}

// Whether a file just made has its first line yet; one without it is no recording yet.
bool headerWritten(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    const QByteArray first = file.readLine(4096);
    return first.endsWith('\n') || first.size() >= 4095;
}

void mergeColumn(ColumnExtent& into, const ColumnExtent& next) {
    if (next.count == 0)
        return;
    if (into.count == 0) {
        into = next;
        return;
    }
    into.count += next.count;
    into.minA = std::min(into.minA, next.minA);
    into.maxA = std::max(into.maxA, next.maxA);
    into.minB = std::min(into.minB, next.minB);
    into.maxB = std::max(into.maxB, next.maxB);
    into.inputsLow |= next.inputsLow;
    into.inputsHigh |= next.inputsHigh;
}

// How often the clock steps back within the blocks (a block ends where it does), and the
// stamp of the first row after the first step.
std::pair<int, qint64> clockSteps(const std::vector<IndexEntry>& blocks) {
    int steps = 0;
    qint64 first = 0;
    for (size_t i = 1; i < blocks.size(); ++i) {
        if (blocks[i].firstStamp < blocks[i - 1].lastStamp && steps++ == 0)
            first = blocks[i].firstStamp;
    }
    return {steps, first};
}

} // namespace

const std::vector<IndexEntry>& RecordingTimeline::Part::blocks() const {
    static const std::vector<IndexEntry> none;
    if (!answers() || reader->index().levels.empty())
        return none;
    return reader->index().levels.front();
}

RecordingTimeline::RecordingTimeline() = default;
RecordingTimeline::~RecordingTimeline() = default;

bool RecordingTimeline::open(const QString& path) {
    m_parts.clear();
    m_folder.clear();
    m_name.clear();
    m_openedPath = path;
    m_leftOut.clear();
    m_notices.clear();
    m_message.clear();
    m_building = false;
    m_ready = false;
    m_buildTotal = 0;
    m_buildDone = 0;
    m_folderModifiedMs = 0;
    layout();
    const QFileInfo info(path);
    if (info.isDir())
        return openFolder(path, QString(), QString());
    if (info.isFile()) {
        if (const auto name = parseRecordingFileName(info.fileName()))
            return openFolder(info.path(), name->name, path);
        Part part;
        part.path = path;
        part.growing = path.endsWith(PartSuffix);
        m_parts.push_back(std::move(part));
        return openParts();
    }
    // FOLDER/NAME: the recorder's files in that folder.
    if (isValidRecorderName(info.fileName()) && info.dir().exists())
        return openFolder(info.path(), info.fileName(), QString());
    m_message = tr("Die Aufzeichnung \"%1\" gibt es nicht.").arg(native(path));
    return false;
}

bool RecordingTimeline::openFolder(const QString& folder, QString name, const QString& openedFile) {
    m_folder = folder;
    const QDir dir(folder);
    std::map<QString, std::vector<std::pair<QString, RecordingFileName>>> byName;
    QStringList strangers;
    for (const QString& entry : dir.entryList(QDir::Files, QDir::Name)) {
        if (const auto parsed = parseRecordingFileName(entry))
            byName[parsed->name].push_back({entry, *parsed});
        else if (entry.endsWith(QStringLiteral(".csv")) || entry.endsWith(QStringLiteral(".part")))
            strangers << entry;
    }
    if (name.isEmpty()) {
        // The recorder that wrote last is most likely the one looked for.
        const RecordingFileName* newest = nullptr;
        for (const auto& [recorder, files] : byName) {
            for (const auto& file : files)
                if (!newest || !file.second.before(*newest))
                    newest = &file.second;
        }
        if (!newest) {
            m_message = tr("Im Ordner \"%1\" liegen keine Aufzeichnungen eines Rekorders "
                           "(NAME-JJJJMMTTTHHMMSSZ.csv); eine einzelne Datei öffnet "
                           "\"Aufzeichnung ansehen…\".")
                            .arg(native(folder));
            return false;
        }
        name = newest->name;
    }
    const auto found = byName.find(name);
    if (found == byName.end()) {
        m_message = tr("Die Aufzeichnung \"%1\" gibt es nicht, und im Ordner \"%2\" liegen "
                       "keine Dateien von \"%3\" (%3-JJJJMMTTTHHMMSSZ.csv).")
                        .arg(native(m_openedPath), native(folder), name);
        return false;
    }
    m_name = name;
    QStringList others;
    for (const auto& [recorder, files] : byName)
        if (recorder != name)
            others << recorder;
    if (!others.isEmpty()) {
        m_notices << tr("Der Ordner \"%1\" hält auch Aufzeichnungen von %2. Gezeigt werden die "
                        "von \"%3\"; die eines anderen zeigt \"Aufzeichnung ansehen…\" mit einer "
                        "seiner Dateien oder wavelo --view %4.")
                         .arg(native(folder), listed(others), name,
                              native(dir.filePath(others.front())));
    }
    if (!strangers.isEmpty()) {
        m_notices << tr("Nicht wie die Dateien eines Rekorders benannt und daher nicht gezeigt: "
                        "%1.")
                         .arg(listed(strangers));
    }
    for (const auto& [entry, parsed] : found->second) {
        Part part;
        part.path = dir.filePath(entry);
        part.name = parsed;
        part.growing = parsed.part;
        m_parts.push_back(std::move(part));
    }
    sortParts();
    if (!openedFile.isEmpty())
        m_openedPath = dir.filePath(fileNameOf(openedFile));
    m_folderModifiedMs = QFileInfo(folder).lastModified().toMSecsSinceEpoch();
    return openParts();
}

bool RecordingTimeline::openParts() {
    for (Part& part : m_parts)
        startPart(part);
    std::erase_if(m_parts, [](const Part& part) { return part.dropped; });
    if (m_parts.empty()) {
        // A folder tells each file left out and why.
        if (!m_name.isEmpty())
            m_message = m_notices.join(u'\n');
        m_notices.clear();
        return false;
    }
    m_message.clear();
    for (const Part& part : m_parts)
        if (part.build)
            m_buildTotal += part.build->bytesTotal();
    m_building = nextToBuild() != nullptr;
    if (!m_building)
        finishBuilding();
    return true;
}

bool RecordingTimeline::startPart(Part& part) {
    part.reader = std::make_unique<IndexReader>(m_cache);
    part.build.reset();
    if (!part.growing) {
        if (part.reader->open(part.path) == IndexReader::Status::Ready)
            return true;
        // A missing index is no news for a file from elsewhere; a refused one is.
        if (part.reader->status() != IndexReader::Status::Missing)
            m_notices << part.reader->message();
    } else if (!headerWritten(part.path)) {
        part.waiting = true;
        return true;
    }
    part.waiting = false;
    try {
        part.build = std::make_unique<IndexFileBuild>(part.path);
    } catch (const std::runtime_error& e) {
        leaveOut(part, QString::fromUtf8(e.what()));
        return false;
    }
    return true;
}

void RecordingTimeline::leaveOut(Part& part, const QString& why) {
    part.dropped = true;
    part.build.reset();
    m_leftOut.insert(fileNameOf(part.path));
    m_message = why;
    // Alone, the file is the message; among others it is left out and the rest is shown.
    m_notices << (m_name.isEmpty() ? why : why + u' ' + tr("Sie wird übergangen."));
}

RecordingTimeline::Part* RecordingTimeline::nextToBuild() {
    for (Part& part : m_parts)
        if (part.build && !part.answers() && !part.dropped)
            return &part;
    return nullptr;
}

bool RecordingTimeline::buildStep(qint64 bytes) {
    if (!m_building)
        return true;
    if (Part* part = nextToBuild()) {
        try {
            if (!part->build->step(bytes))
                return false;
            m_buildDone += part->build->bytesTotal();
            completeBuild(*part);
        } catch (const std::runtime_error& e) {
            leaveOut(*part, QString::fromUtf8(e.what()));
        }
        std::erase_if(m_parts, [](const Part& p) { return p.dropped; });
        if (nextToBuild())
            return false;
    }
    finishBuilding();
    return true;
}

void RecordingTimeline::finishBuilding() {
    m_building = false;
    layout();
    m_ready = std::any_of(m_parts.begin(), m_parts.end(),
                          [](const Part& part) { return part.answers(); });
    if (m_ready) {
        m_message.clear();
        return;
    }
    if (m_message.isEmpty())
        m_message =
            tr("Die Aufzeichnung \"%1\" kann nicht gezeigt werden.").arg(native(m_openedPath));
    // Told as the message, not twice.
    if (!m_notices.isEmpty() && m_notices.back() == m_message)
        m_notices.removeLast();
}

void RecordingTimeline::completeBuild(Part& part) {
    if (part.growing) {
        // It has no index file until its recorder closes it: followed in memory.
        if (part.reader->follow(part.path, [&part](RecordingIndex& index) {
                part.build->snapshot(index);
            }) != IndexReader::Status::Ready)
            leaveOut(part, part.reader->message());
        return;
    }
    RecordingIndex index = part.build->result();
    part.build.reset();
    QString why;
    // The view goes on from memory where the index cannot be kept.
    if (writeIndex(part.path, index, &why).isEmpty())
        m_notices << why;
    if (part.reader->open(part.path, std::move(index)) != IndexReader::Status::Ready)
        leaveOut(part, part.reader->message());
}

double RecordingTimeline::buildProgress() const {
    if (!m_building || m_buildTotal <= 0)
        return m_ready ? 1.0 : 0.0;
    qint64 done = m_buildDone;
    for (const Part& part : m_parts) {
        if (part.build && !part.answers()) {
            done += part.build->bytesDone();
            break;
        }
    }
    return std::clamp(double(done) / double(m_buildTotal), 0.0, 1.0);
}

void RecordingTimeline::cancelBuild() {
    if (!m_building)
        return;
    for (Part& part : m_parts)
        if (!part.answers())
            part.build.reset();
    m_building = false;
    m_ready = false;
}

bool RecordingTimeline::following() const {
    return std::any_of(m_parts.begin(), m_parts.end(),
                       [](const Part& part) { return part.growing; });
}

bool RecordingTimeline::refresh(qint64 bytes) {
    if (!m_ready)
        return false;
    bool changed = false;
    qint64 budget = bytes;
    // Files being written first: a rename must be seen before the folder shows the new name.
    for (Part& part : m_parts) {
        if (part.growing && part.answers() && part.build)
            changed |= followPart(part, budget);
    }
    if (!m_folder.isEmpty() && folderChanged())
        changed |= rescan();
    for (Part& part : m_parts) {
        if (part.dropped)
            continue;
        if (part.waiting) {
            if (!headerWritten(part.path) || !startPart(part) || !part.build)
                continue;
        } else if (!part.answers() && !part.build) {
            // A file whose reader gave up on it (it changed): indexed anew.
            rebuild(part, QString());
        }
        if (!part.build || part.answers() || budget <= 0)
            continue;
        // Joins once its index is made, within the bytes this refresh may read.
        try {
            const qint64 before = part.build->bytesDone();
            const bool done = part.build->step(budget);
            budget -= part.build->bytesDone() - before;
            if (!done)
                continue;
            completeBuild(part);
        } catch (const std::runtime_error& e) {
            leaveOut(part, QString::fromUtf8(e.what()));
        }
        changed = true;
    }
    const auto before = m_parts.size();
    std::erase_if(m_parts, [](const Part& part) { return part.dropped; });
    changed |= m_parts.size() != before;
    if (changed)
        layout();
    return changed;
}

bool RecordingTimeline::followPart(Part& part, qint64& budget) {
    if (!QFileInfo::exists(part.path))
        return finishGrowing(part);
    if (!part.build->follow()) {
        rebuild(part, tr("Die Aufzeichnung \"%1\" ist kürzer geworden; sie wird neu gelesen.")
                          .arg(native(part.path)));
        return true;
    }
    const qint64 start = part.build->bytesDone();
    const qint64 rowsEnd = part.reader->index().rowsEnd;
    const quint64 broken = part.reader->index().brokenRows;
    try {
        bool atEnd = false;
        while (!atEnd && budget > 0) {
            const qint64 before = part.build->bytesDone();
            atEnd = part.build->step(budget);
            budget -= part.build->bytesDone() - before;
            if (part.build->bytesDone() == before)
                break;
        }
    } catch (const std::runtime_error& e) {
        leaveOut(part, QString::fromUtf8(e.what()));
        return true;
    }
    if (part.build->bytesDone() == start)
        return false;
    if (part.reader->follow(part.path, [&part](RecordingIndex& index) {
            part.build->snapshot(index);
        }) != IndexReader::Status::Ready) {
        rebuild(part, tr("Die Aufzeichnung \"%1\" hält nicht mehr, was von ihr gelesen wurde; "
                         "sie wird neu gelesen.")
                          .arg(native(part.path)));
        return true;
    }
    return part.reader->index().rowsEnd != rowsEnd || part.reader->index().brokenRows != broken;
}

// The ".part" is gone: renamed when its recorder closed it, or removed.
bool RecordingTimeline::finishGrowing(Part& part) {
    const QString finished =
        part.path.endsWith(PartSuffix) ? part.path.chopped(PartSuffix.size()) : QString();
    if (finished.isEmpty() || !QFileInfo::exists(finished)) {
        m_notices << tr("Die Aufzeichnung \"%1\" gibt es nicht mehr; sie wird nicht mehr gezeigt.")
                         .arg(native(part.path));
        part.dropped = true;
        return true;
    }
    part.growing = false;
    if (part.name)
        part.name->part = false;
    const QString was = std::exchange(part.path, finished);
    // Its recorder writes the index beside the finished file before the rename.
    auto reader = std::make_unique<IndexReader>(m_cache);
    if (reader->open(finished) == IndexReader::Status::Ready) {
        part.reader = std::move(reader);
        part.build.reset();
        return true;
    }
    // Without one that fits, the rest is read through the file still open, as it was read.
    const auto finishFromMemory = [&]() {
        part.build->setPath(finished);
        if (!part.build->follow())
            return false;
        while (!part.build->step()) {
        }
        RecordingIndex index = part.build->result();
        QString why;
        if (writeIndex(finished, index, &why).isEmpty())
            m_notices << why;
        return reader->open(finished, std::move(index)) == IndexReader::Status::Ready;
    };
    bool finishedFromMemory = false;
    try {
        finishedFromMemory = finishFromMemory();
    } catch (const std::runtime_error&) {
    }
    if (!finishedFromMemory) {
        rebuild(part, tr("Die Aufzeichnung \"%1\" wurde beim Abschließen geändert; sie wird neu "
                         "gelesen.")
                          .arg(native(was)));
        return true;
    }
    part.reader = std::move(reader);
    part.build.reset();
    return true;
}

void RecordingTimeline::rebuild(Part& part, const QString& why) {
    if (!why.isEmpty())
        m_notices << why;
    startPart(part);
}

bool RecordingTimeline::folderChanged() {
    const qint64 modified = QFileInfo(m_folder).lastModified().toMSecsSinceEpoch();
    const bool changed = modified != m_folderModifiedMs ||
                         QDateTime::currentMSecsSinceEpoch() - modified < UnsettledFolderMs;
    m_folderModifiedMs = modified;
    return changed;
}

bool RecordingTimeline::rescan() {
    QSet<QString> known = m_leftOut;
    for (const Part& part : m_parts) {
        known.insert(fileNameOf(part.path));
        if (part.growing)
            known.insert(fileNameOf(part.path.chopped(PartSuffix.size())));
    }
    const QDir dir(m_folder);
    bool changed = false;
    bool added = false;
    for (const QString& entry : dir.entryList(QDir::Files, QDir::Name)) {
        const auto parsed = parseRecordingFileName(entry);
        if (!parsed || parsed->name != m_name || known.contains(entry))
            continue;
        Part part;
        part.path = dir.filePath(entry);
        part.name = parsed;
        part.growing = parsed->part;
        if (startPart(part)) {
            changed |= part.answers();
            m_parts.push_back(std::move(part));
            added = true;
        }
    }
    if (added)
        sortParts();
    return changed;
}

void RecordingTimeline::sortParts() {
    std::stable_sort(m_parts.begin(), m_parts.end(), [](const Part& x, const Part& y) {
        return x.name && y.name && x.name->before(*y.name);
    });
}

void RecordingTimeline::layout() {
    m_rowCount = 0;
    m_firstMs = std::numeric_limits<qint64>::max();
    m_lastMs = std::numeric_limits<qint64>::min();
    std::vector<qint64> steps;
    for (Part& part : m_parts) {
        part.firstRow = m_rowCount;
        const std::vector<IndexEntry>& blocks = part.blocks();
        if (blocks.empty())
            continue;
        const IndexEntry& all = part.reader->index().levels.back().front();
        part.firstMs = all.firstStamp;
        part.lastMs = all.lastStamp;
        m_firstMs = std::min(m_firstMs, all.firstStamp);
        m_lastMs = std::max(m_lastMs, all.lastStamp);
        m_rowCount += all.count;
        // A block holding a gap is one among thousands: the median of the blocks' mean steps
        // is not moved by the gaps, and needs no row read.
        for (const IndexEntry& block : blocks)
            if (block.count > 1)
                steps.push_back(std::max<qint64>(1, (block.lastStamp - block.firstStamp) /
                                                        qint64(block.count - 1)));
    }
    if (m_rowCount == 0)
        m_firstMs = m_lastMs = 0;
    m_medianStepMs = 1;
    if (!steps.empty()) {
        const auto middle = steps.begin() + qsizetype(steps.size() / 2);
        std::nth_element(steps.begin(), middle, steps.end());
        m_medianStepMs = *middle;
    }
}

std::optional<std::pair<qint64, qint64>> RecordingTimeline::openedFileSpan() const {
    if (fileCount() < 2)
        return std::nullopt;
    for (const Part& part : m_parts) {
        const bool opened =
            part.path == m_openedPath || (m_openedPath.endsWith(PartSuffix) &&
                                          part.path == m_openedPath.chopped(PartSuffix.size()));
        if (opened && part.rowCount() > 0)
            return std::pair(part.firstMs, part.lastMs + 1);
    }
    return std::nullopt;
}

int RecordingTimeline::fileCount() const {
    return int(std::count_if(m_parts.begin(), m_parts.end(),
                             [](const Part& part) { return part.answers(); }));
}

bool RecordingTimeline::failed(const Part& part) {
    m_message = part.reader->message();
    layout();
    return false;
}

std::optional<QList<ColumnExtent>> RecordingTimeline::columns(qint64 fromMs, qint64 toMs,
                                                              int columns) {
    std::optional<QList<ColumnExtent>> out;
    for (Part& part : m_parts) {
        if (!part.answers())
            continue;
        // The first file answers even outside the span: the columns come out sized as asked.
        const bool inSpan = part.rowCount() > 0 && part.lastMs >= fromMs && part.firstMs < toMs;
        if (out && !inSpan)
            continue;
        auto answer = part.reader->columns(fromMs, toMs, columns);
        if (!answer) {
            failed(part);
            return std::nullopt;
        }
        if (!out) {
            out = std::move(answer);
            continue;
        }
        for (qsizetype c = 0; c < out->size() && c < answer->size(); ++c)
            mergeColumn((*out)[c], (*answer)[c]);
    }
    return out ? out : std::optional(QList<ColumnExtent>());
}

std::optional<SpanStatistics> RecordingTimeline::statisticsOfTimes(qint64 fromMs, qint64 toMs) {
    IndexEntry sums;
    for (Part& part : m_parts) {
        if (part.rowCount() == 0 || part.lastMs < fromMs || part.firstMs > toMs)
            continue;
        const auto answer = part.reader->statisticsOfTimes(fromMs, toMs);
        if (!answer) {
            failed(part);
            return std::nullopt;
        }
        sums.append(answer->sums);
    }
    return SpanStatistics::of(sums);
}

std::optional<SpanStatistics> RecordingTimeline::statistics(quint64 firstRow, quint64 lastRow) {
    if (firstRow > lastRow || lastRow >= m_rowCount) {
        m_message =
            tr("Die Zeilen %1 bis %2 liegen nicht in der Aufzeichnung.").arg(firstRow).arg(lastRow);
        return std::nullopt;
    }
    IndexEntry sums;
    for (Part& part : m_parts) {
        const quint64 count = part.rowCount();
        if (count == 0 || part.firstRow + count <= firstRow || part.firstRow > lastRow)
            continue;
        const quint64 from = std::max(firstRow, part.firstRow) - part.firstRow;
        const quint64 to = std::min(lastRow, part.firstRow + count - 1) - part.firstRow;
        const auto answer = part.reader->statistics(from, to);
        if (!answer) {
            failed(part);
            return std::nullopt;
        }
        sums.append(answer->sums);
    }
    return SpanStatistics::of(sums);
}

std::optional<RecordedFrame> RecordingTimeline::rowNear(qint64 ms) {
    // Nearer files first: none of a file farther off than the nearest row found has a nearer.
    const auto bound = [ms](const Part& part) {
        return ms < part.firstMs ? part.firstMs - ms : (ms > part.lastMs ? ms - part.lastMs : 0);
    };
    std::vector<Part*> order;
    for (Part& part : m_parts)
        if (part.rowCount() > 0)
            order.push_back(&part);
    std::stable_sort(order.begin(), order.end(),
                     [&bound](const Part* x, const Part* y) { return bound(*x) < bound(*y); });
    std::optional<RecordedFrame> nearest;
    for (Part* part : order) {
        const qint64 held = nearest ? std::abs(nearest->TimeStampMs - ms) : 0;
        if (nearest && bound(*part) > held)
            break;
        const auto row = part->reader->rowNear(ms);
        if (!row) {
            failed(*part);
            return std::nullopt;
        }
        const qint64 d = std::abs(row->TimeStampMs - ms);
        if (!nearest || d < held || (d == held && row->TimeStampMs < nearest->TimeStampMs))
            nearest = row;
    }
    return nearest;
}

bool RecordingTimeline::copyRows(qint64 fromMs, qint64 toMs,
                                 const std::function<bool(QByteArrayView)>& sink) {
    for (Part& part : m_parts) {
        if (part.rowCount() == 0 || part.lastMs < fromMs || part.firstMs > toMs)
            continue;
        if (!part.reader->copyRows(fromMs, toMs, sink)) {
            if (part.reader->status() != IndexReader::Status::Ready)
                failed(part);
            return false;
        }
    }
    return true;
}

std::optional<std::vector<RecordedFrame>> RecordingTimeline::recordsAround(qint64 fromMs,
                                                                           qint64 toMs) {
    // The blocks in the span and the nearest on either side, found by stamps rather than by
    // order, so a clock that stepped back loses no record; a scan of the entries is cheap
    // beside reading one block.
    struct Block {
        Part* part;
        size_t index;
        const IndexEntry* entry;
    };
    std::vector<Block> wanted;
    std::optional<Block> before;
    std::optional<Block> after;
    for (Part& part : m_parts) {
        const std::vector<IndexEntry>& blocks = part.blocks();
        for (size_t i = 0; i < blocks.size(); ++i) {
            const IndexEntry& b = blocks[i];
            if (b.lastStamp >= fromMs && b.firstStamp < toMs)
                wanted.push_back({&part, i, &b});
            else if (b.lastStamp < fromMs && (!before || b.lastStamp > before->entry->lastStamp))
                before = Block{&part, i, &b};
            else if (b.firstStamp >= toMs && (!after || b.firstStamp < after->entry->firstStamp))
                after = Block{&part, i, &b};
        }
    }
    for (const std::optional<Block>& edge : {before, after})
        if (edge)
            wanted.push_back(*edge);
    std::vector<RecordedFrame> out;
    std::optional<RecordedFrame> left;
    std::optional<RecordedFrame> right;
    for (const Block& block : wanted) {
        const std::vector<RecordedFrame>* rows = block.part->reader->blockRows(block.index);
        if (!rows) {
            failed(*block.part);
            return std::nullopt;
        }
        for (const RecordedFrame& row : *rows) {
            if (row.TimeStampMs < fromMs) {
                if (!left || row.TimeStampMs >= left->TimeStampMs)
                    left = row;
            } else if (row.TimeStampMs >= toMs) {
                if (!right || row.TimeStampMs < right->TimeStampMs)
                    right = row;
            } else {
                out.push_back(row);
            }
        }
    }
    std::stable_sort(out.begin(), out.end(), [](const RecordedFrame& x, const RecordedFrame& y) {
        return x.TimeStampMs < y.TimeStampMs;
    });
    if (left)
        out.insert(out.begin(), *left);
    if (right)
        out.push_back(*right);
    return out;
}

QByteArray RecordingTimeline::headerLine() const {
    for (const Part& part : m_parts)
        if (part.answers())
            return part.reader->index().file.headerLine;
    return recordingHeader();
}

std::vector<FileBreak> RecordingTimeline::breaks() const {
    std::vector<FileBreak> out;
    const Part* previous = nullptr;
    int file = 0;
    for (const Part& part : m_parts) {
        if (!part.answers())
            continue;
        ++file;
        if (part.blocks().empty())
            continue;
        // The rows next to the break: the last of one file and the first of the next.
        if (previous)
            out.push_back({previous->blocks().back().lastStamp, part.blocks().front().firstStamp,
                           file, fileNameOf(part.path)});
        previous = &part;
    }
    return out;
}

QStringList RecordingTimeline::journalPaths() const {
    if (!m_name.isEmpty())
        return {QDir(m_folder).filePath(m_name + QStringLiteral("-events.jsonl"))};
    if (m_parts.empty())
        return {};
    QString path = m_parts.front().path;
    if (path.endsWith(PartSuffix))
        path.chop(PartSuffix.size());
    const QFileInfo info(path);
    return {info.dir().filePath(info.completeBaseName() + QStringLiteral("-events.jsonl"))};
}

QStringList RecordingTimeline::notices() const {
    QStringList out = m_notices;
    const Part* previous = nullptr;
    for (const Part& part : m_parts) {
        if (!part.answers())
            continue;
        const QString notes = part.reader->fileNotes();
        if (!notes.isEmpty())
            out << notes;
        if (part.growing) {
            out << tr("Die Aufzeichnung \"%1\" ist nicht abgeschlossen: sie wird noch "
                      "geschrieben, oder ihr Schreiben wurde abgebrochen. Die Ansicht folgt ihr; "
                      "eine unvollständige letzte Zeile zählt erst, wenn sie fertig ist.")
                       .arg(native(part.path));
        }
        const std::vector<IndexEntry>& blocks = part.blocks();
        if (const auto [steps, first] = clockSteps(blocks); steps > 0) {
            out << tr("Die Gerätezeit springt in \"%1\" %n-mal zurück, zuerst auf %2 (UTC); die "
                      "Datensätze stehen nach ihrer Zeit, keiner geht verloren.",
                      steps)
                       .arg(native(part.path), isoText(first));
        }
        if (blocks.empty())
            continue;
        if (previous && blocks.front().firstStamp < previous->blocks().back().lastStamp) {
            out << tr("Die Gerätezeit springt von \"%1\" (zuletzt %2) zu \"%3\" (zuerst %4, UTC) "
                      "zurück; die Datensätze stehen nach ihrer Zeit, keiner geht verloren.")
                       .arg(fileNameOf(previous->path),
                            isoText(previous->blocks().back().lastStamp), fileNameOf(part.path),
                            isoText(blocks.front().firstStamp));
        }
        previous = &part;
    }
    return out;
}

} // namespace wavelo::recording
