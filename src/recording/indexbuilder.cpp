#include "recording/indexbuilder.h"

#include <cstring>
#include <functional>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <stdexcept>

namespace wavelo::recording {

namespace {

QString tr(const char* text) {
    return QCoreApplication::translate("wavelo::recording::IndexBuilder", text);
}

std::runtime_error failure(const QString& message) {
    return std::runtime_error(message.toStdString());
}

} // namespace

IndexBuilder::IndexBuilder(quint32 blockRows, quint32 fanOut) {
    m_index.blockRows = blockRows;
    m_index.fanOut = fanOut;
}

void IndexBuilder::reset(qint64 rowsStart) {
    const quint32 blockRows = m_index.blockRows;
    const quint32 fanOut = m_index.fanOut;
    m_index = RecordingIndex();
    m_index.blockRows = blockRows;
    m_index.fanOut = fanOut;
    m_index.rowsStart = rowsStart;
    m_open = IndexEntry();
    m_rows = 0;
    m_highs.fill(0);
    m_changes.fill(0);
}

void IndexBuilder::addBroken(quint64 line) {
    if (m_index.brokenRows++ == 0)
        m_index.firstBrokenLine = line;
}

void IndexBuilder::startBlock(qint64 offset, qint64 stampMs, qint32 a, qint32 b, qint32 inputs) {
    closeBlock();
    m_open.offset = offset;
    m_open.count = 1;
    m_open.firstStamp = m_open.lastStamp = stampMs;
    m_open.a = {a, a, a, quint64(qint64(a) * a)};
    m_open.b = {b, b, b, quint64(qint64(b) * b)};
    m_open.firstInputs = m_open.lastInputs = quint8(inputs);
    ++m_highs[quint8(inputs)];
}

IndexEntry IndexBuilder::openBlock() const {
    IndexEntry block = m_open;
    for (int value = 1; value < 256; ++value) {
        const quint32 high = m_highs[value];
        const quint32 changes = m_changes[value];
        if (high == 0 && changes == 0)
            continue;
        for (int i = 0; i < 8; ++i) {
            if (value & (1 << i)) {
                block.high[i] += high;
                block.edges[i] += changes;
            }
        }
    }
    return block;
}

void IndexBuilder::closeBlock() {
    if (m_open.count == 0)
        return;
    m_index.levels.resize(1);
    m_index.levels.front().push_back(openBlock());
    m_highs.fill(0);
    m_changes.fill(0);
    m_rows += m_open.count;
    m_open = IndexEntry();
}

RecordingIndex IndexBuilder::finish(qint64 rowsEnd, bool tornEnd) {
    closeBlock();
    m_index.rowsEnd = rowsEnd;
    m_index.tornEnd = tornEnd;
    m_index.buildLevels();
    RecordingIndex done = std::move(m_index);
    reset(0);
    return done;
}

void IndexBuilder::snapshot(RecordingIndex& into, qint64 rowsEnd) const {
    static const std::vector<IndexEntry> none;
    const std::vector<IndexEntry>& closed = m_index.levels.empty() ? none : m_index.levels.front();
    into.levels.resize(std::max<size_t>(into.levels.size(), 1));
    std::vector<IndexEntry>& blocks = into.levels.front();
    // The last block of the earlier snapshot was the open one; those before it are closed.
    const size_t kept = std::min(blocks.empty() ? 0 : blocks.size() - 1, closed.size());
    blocks.resize(kept);
    blocks.insert(blocks.end(), closed.begin() + qsizetype(kept), closed.end());
    if (m_open.count > 0)
        blocks.push_back(openBlock());
    into.blockRows = m_index.blockRows;
    into.fanOut = m_index.fanOut;
    into.rowsStart = m_index.rowsStart;
    into.rowsEnd = rowsEnd;
    into.brokenRows = m_index.brokenRows;
    into.firstBrokenLine = m_index.firstBrokenLine;
    // What follows the last whole row is a row not yet written, not a torn one.
    into.tornEnd = false;
    into.buildLevels(kept);
}

IndexFileBuild::IndexFileBuild(const QString& csvPath)
    : m_path(csvPath), m_file(std::make_unique<QFile>(csvPath)) {
    if (!m_file->open(QIODevice::ReadOnly)) {
        throw failure(tr("Die Aufzeichnung \"%1\" kann nicht gelesen werden: %2")
                          .arg(QDir::toNativeSeparators(csvPath), m_file->errorString()));
    }
    m_total = m_file->size();
    QByteArray first = m_file->readLine(4096);
    m_rowsStart = first.size();
    if (first.startsWith(recordingBom))
        first.remove(0, recordingBom.size());
    if (!first.endsWith('\n') ||
        first.chopped(first.endsWith("\r\n") ? 2 : 1) != recordingHeader()) {
        throw failure(tr("Die Datei \"%1\" ist keine Aufzeichnung: ihre erste Zeile ist nicht "
                         "die Kopfzeile einer Aufzeichnung.")
                          .arg(QDir::toNativeSeparators(csvPath)));
    }
    m_done = m_rowsStart;
    m_bufferOffset = m_rowsStart;
    m_rowsEnd = m_rowsStart;
    m_builder.reset(m_rowsStart);
}

IndexFileBuild::~IndexFileBuild() = default;

bool IndexFileBuild::step(qint64 bytes) {
    if (m_finished)
        return true;
    const qint64 want = std::min(bytes, m_total - m_done);
    if (want > 0) {
        const qsizetype kept = m_buffer.size();
        m_buffer.resize(kept + want);
        const qint64 got = m_file->read(m_buffer.data() + kept, want);
        if (got <= 0) {
            // The file shrank under us: what was read is all there is.
            m_buffer.resize(kept);
            m_total = m_done;
        } else {
            m_buffer.resize(kept + got);
            m_done += got;
        }
    }
    const bool atEnd = m_done >= m_total;
    takeLines(atEnd);
    m_finished = atEnd;
    return m_finished;
}

void IndexFileBuild::takeLines(bool atEnd) {
    const char* data = m_buffer.constData();
    const qsizetype size = m_buffer.size();
    qsizetype pos = 0;
    while (pos < size) {
        const void* found = std::memchr(data + pos, '\n', size_t(size - pos));
        if (!found)
            break;
        const qsizetype end = static_cast<const char*>(found) - data;
        ++m_line;
        const qsizetype length = end > pos && data[end - 1] == '\r' ? end - 1 - pos : end - pos;
        const auto row = parseRecordingRow(QByteArrayView(data + pos, length));
        if (row)
            m_builder.add(m_bufferOffset + pos, *row);
        else
            m_builder.addBroken(m_line);
        pos = end + 1;
    }
    m_rowsEnd = m_bufferOffset + pos;
    m_torn = atEnd && pos < size;
    m_buffer.remove(0, pos);
    m_bufferOffset += pos;
}

RecordingIndex IndexFileBuild::result() {
    RecordingIndex index = m_builder.finish(m_rowsEnd, m_torn);
    const auto described = describeFile(m_path, index.lastBlockOffset(), index.rowsEnd);
    if (!described) {
        throw failure(tr("Die Aufzeichnung \"%1\" kann nicht gelesen werden.")
                          .arg(QDir::toNativeSeparators(m_path)));
    }
    index.file = *described;
    // Rows added meanwhile are not in the index: it describes the file as it was read.
    index.file.size = m_total;
    return index;
}

bool IndexFileBuild::follow() {
    const qint64 size = m_file->size();
    if (size < m_rowsEnd)
        return false;
    if (size < m_done) {
        // A torn last line was cut off (a leftover closed): its bytes never were a row.
        m_buffer.truncate(size - m_bufferOffset);
        m_done = size;
        if (!m_file->seek(size))
            return false;
    }
    m_total = size;
    m_finished = m_done >= m_total;
    return true;
}

void IndexFileBuild::snapshot(RecordingIndex& into) {
    m_builder.snapshot(into, m_rowsEnd);
    const auto described = describeFile(m_path, into.lastBlockOffset(), into.rowsEnd);
    if (!described) {
        throw failure(tr("Die Aufzeichnung \"%1\" kann nicht gelesen werden.")
                          .arg(QDir::toNativeSeparators(m_path)));
    }
    into.file = *described;
    // Only the bytes up to the last whole row are vouched for; the file may be longer by now.
    into.file.size = m_rowsEnd;
}

QString buildIndexFile(const QString& csvPath,
                       const std::function<bool(qint64 done, qint64 total)>& progress) {
    IndexFileBuild build(csvPath);
    while (!build.step()) {
        if (progress && !progress(build.bytesDone(), build.bytesTotal()))
            return QString();
    }
    QString why;
    const QString written = writeIndex(csvPath, build.result(), &why);
    if (written.isEmpty())
        throw failure(why);
    return written;
}

} // namespace wavelo::recording
