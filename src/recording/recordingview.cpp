#include "recording/recordingview.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>
#include <stdexcept>

namespace wavelo::recording {

namespace {

// The median of the blocks' mean steps: a block holding a gap is one among thousands, so the
// gaps do not move it, and it needs no row read.
qint64 medianStep(const RecordingIndex& index) {
    if (index.levels.empty())
        return 1;
    std::vector<qint64> steps;
    for (const IndexEntry& block : index.levels.front())
        if (block.count > 1)
            steps.push_back(std::max<qint64>(1, (block.lastStamp - block.firstStamp) /
                                                    qint64(block.count - 1)));
    if (steps.empty())
        return 1;
    const auto middle = steps.begin() + qsizetype(steps.size() / 2);
    std::nth_element(steps.begin(), middle, steps.end());
    return *middle;
}

} // namespace

RecordingView::RecordingView() = default;
RecordingView::~RecordingView() = default;

RecordingView::OpenResult RecordingView::open(const QString& csvPath) {
    m_path = csvPath;
    m_ready = false;
    m_build.reset();
    m_notice.clear();
    m_message.clear();
    if (m_reader.open(csvPath) == IndexReader::Status::Ready) {
        showIndex();
        return OpenResult::Ready;
    }
    // A missing index is no news for a file from elsewhere; a refused one is.
    if (m_reader.status() != IndexReader::Status::Missing)
        m_notice = m_reader.message();
    try {
        m_build = std::make_unique<IndexFileBuild>(csvPath);
    } catch (const std::runtime_error& e) {
        m_message = QString::fromUtf8(e.what());
        return OpenResult::NotRecording;
    }
    return OpenResult::NeedsIndex;
}

bool RecordingView::buildStep(qint64 bytes) {
    if (!m_build)
        return true;
    try {
        if (!m_build->step(bytes))
            return false;
        RecordingIndex index = m_build->result();
        m_build.reset();
        QString why;
        // The view goes on from memory where the index cannot be kept.
        if (writeIndex(m_path, index, &why).isEmpty())
            m_notice = why;
        if (m_reader.open(m_path, std::move(index)) == IndexReader::Status::Ready)
            showIndex();
        else
            m_message = m_reader.message();
    } catch (const std::runtime_error& e) {
        m_build.reset();
        m_message = QString::fromUtf8(e.what());
    }
    return true;
}

double RecordingView::buildProgress() const {
    if (!m_build || m_build->bytesTotal() <= 0)
        return m_ready ? 1.0 : 0.0;
    return double(m_build->bytesDone()) / double(m_build->bytesTotal());
}

void RecordingView::cancelBuild() {
    m_build.reset();
}

void RecordingView::showIndex() {
    const RecordingIndex& held = m_reader.index();
    m_ready = true;
    m_medianStepMs = medianStep(held);
    if (held.levels.empty()) {
        m_firstMs = m_endMs = 0;
    } else {
        const IndexEntry& all = held.levels.back().front();
        m_firstMs = all.firstStamp;
        m_endMs = all.lastStamp + 1;
    }
    showAll();
}

quint64 RecordingView::rowCount() const {
    return m_ready ? m_reader.rowCount() : 0;
}

void RecordingView::setColumns(int columns) {
    m_columns = std::max(1, columns);
}

void RecordingView::setSpan(qint64 fromMs, qint64 toMs) {
    const qint64 whole = m_endMs - m_firstMs;
    qint64 span = std::clamp(toMs - fromMs, std::min(MinSpanMs, whole), whole);
    if (whole <= 0) {
        m_fromMs = m_firstMs;
        m_toMs = m_endMs;
        return;
    }
    span = std::max<qint64>(span, 1);
    m_fromMs = std::clamp(fromMs, m_firstMs, m_endMs - span);
    m_toMs = m_fromMs + span;
}

void RecordingView::showAll() {
    setSpan(m_firstMs, m_endMs);
}

void RecordingView::zoom(double factor, double anchor) {
    if (!(factor > 0))
        return;
    const double span = double(spanMs());
    const double at = double(m_fromMs) + std::clamp(anchor, 0.0, 1.0) * span;
    // Never stuck: a factor that rounds to the same width still moves by a millisecond.
    qint64 newSpan = qint64(std::llround(span * factor));
    if (newSpan == spanMs())
        newSpan += factor < 1 ? -1 : (factor > 1 ? 1 : 0);
    const qint64 newFrom =
        qint64(std::llround(at - std::clamp(anchor, 0.0, 1.0) * double(newSpan)));
    setSpan(newFrom, newFrom + newSpan);
}

void RecordingView::pan(double fraction) {
    panMs(qint64(std::llround(fraction * double(spanMs()))));
}

void RecordingView::panMs(qint64 ms) {
    const qint64 span = spanMs();
    setSpan(m_fromMs + ms, m_fromMs + ms + span);
}

void RecordingView::jumpTo(qint64 ms) {
    const qint64 span = spanMs();
    setSpan(ms - span / 2, ms - span / 2 + span);
}

qint64 RecordingView::timeAt(double column) const {
    return m_fromMs + qint64(std::floor(column * double(spanMs()) / double(m_columns)));
}

double RecordingView::columnOf(qint64 ms) const {
    return double(ms - m_fromMs) * double(m_columns) / double(spanMs());
}

bool RecordingView::showsRecords() const {
    // Wider columns than a gap's least width, and an empty column is a gap.
    return spanMs() < qint64(GapSteps) * m_medianStepMs * m_columns;
}

std::optional<ViewPicture> RecordingView::picture() {
    ViewPicture out;
    out.fromMs = m_fromMs;
    out.toMs = m_toMs;
    if (!m_ready || rowCount() == 0)
        return out;
    if (showsRecords()) {
        auto records = recordsOfSpan();
        if (!records) {
            m_message = m_reader.message();
            return std::nullopt;
        }
        out.kind = ViewPicture::Kind::Records;
        out.records = std::move(*records);
        return out;
    }
    auto columns = m_reader.columns(m_fromMs, m_toMs, m_columns);
    if (!columns) {
        m_message = m_reader.message();
        return std::nullopt;
    }
    out.kind = ViewPicture::Kind::Columns;
    out.columns = std::move(*columns);
    return out;
}

std::optional<RecordedFrame> RecordingView::recordNear(qint64 ms) {
    if (!m_ready)
        return std::nullopt;
    auto row = m_reader.rowNear(ms);
    if (!row && m_reader.status() != IndexReader::Status::Ready)
        m_message = m_reader.message();
    return row;
}

std::optional<SpanStatistics> RecordingView::statistics(qint64 fromMs, qint64 toMs) {
    if (!m_ready)
        return std::nullopt;
    auto out = m_reader.statisticsOfTimes(fromMs, toMs);
    if (!out)
        m_message = m_reader.message();
    return out;
}

bool RecordingView::saveRows(qint64 fromMs, qint64 toMs, const QString& path) {
    if (!m_ready)
        return false;
    QSaveFile file(path);
    const auto failed = [this, &file, &path] {
        file.cancelWriting();
        m_message = QCoreApplication::translate("wavelo::recording::RecordingView",
                                                "Die Datei \"%1\" kann nicht geschrieben "
                                                "werden: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    QByteArray out;
    out.append(recordingBom);
    out.append(m_reader.index().file.headerLine);
    out.append("\r\n");
    bool writeFailed = false;
    const bool read = m_reader.copyRows(fromMs, toMs, [&](QByteArrayView row) {
        out.append(row);
        out.append("\r\n");
        if (out.size() >= (1 << 20)) {
            writeFailed = file.write(out) != out.size();
            out.clear();
        }
        return !writeFailed;
    });
    if (writeFailed || (!read && m_reader.status() == IndexReader::Status::Ready))
        return failed();
    if (!read) {
        file.cancelWriting();
        m_message = m_reader.message();
        return false;
    }
    if (file.write(out) != out.size() || !file.commit())
        return failed();
    return true;
}

std::optional<std::vector<RecordedFrame>> RecordingView::recordsOfSpan() {
    const std::vector<IndexEntry>& blocks = m_reader.index().levels.front();
    // The blocks in the span and the nearest on either side, found by stamps rather than by
    // order, so a clock that stepped back loses no record; a scan of the entries is cheap
    // beside reading one block.
    std::vector<size_t> wanted;
    std::optional<size_t> before;
    std::optional<size_t> after;
    for (size_t i = 0; i < blocks.size(); ++i) {
        const IndexEntry& b = blocks[i];
        if (b.lastStamp >= m_fromMs && b.firstStamp < m_toMs)
            wanted.push_back(i);
        else if (b.lastStamp < m_fromMs && (!before || b.lastStamp > blocks[*before].lastStamp))
            before = i;
        else if (b.firstStamp >= m_toMs && (!after || b.firstStamp < blocks[*after].firstStamp))
            after = i;
    }
    for (const std::optional<size_t>& edge : {before, after})
        if (edge)
            wanted.push_back(*edge);
    std::vector<RecordedFrame> out;
    std::optional<RecordedFrame> left;
    std::optional<RecordedFrame> right;
    for (const size_t block : wanted) {
        const std::vector<RecordedFrame>* rows = m_reader.blockRows(block);
        if (!rows)
            return std::nullopt;
        for (const RecordedFrame& row : *rows) {
            if (row.TimeStampMs < m_fromMs) {
                if (!left || row.TimeStampMs >= left->TimeStampMs)
                    left = row;
            } else if (row.TimeStampMs >= m_toMs) {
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

} // namespace wavelo::recording
