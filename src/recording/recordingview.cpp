#include "recording/recordingview.h"

#include <algorithm>
#include <cmath>
#include <QCoreApplication>
#include <QDir>
#include <QSaveFile>

namespace wavelo::recording {

namespace {

// Notices shown at most; a folder of a hundred files each with broken rows would fill the window.
constexpr qsizetype NoticeLines = 6;

QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("wavelo::recording::RecordingView", text, nullptr, n);
}

} // namespace

RecordingView::RecordingView() = default;
RecordingView::~RecordingView() = default;

RecordingView::OpenResult RecordingView::open(const QString& path) {
    m_path = path;
    m_ready = false;
    m_notice.clear();
    m_message.clear();
    const bool opened = m_timeline.open(path);
    takeNotices();
    if (!opened) {
        m_message = m_timeline.message();
        return OpenResult::NotRecording;
    }
    if (m_timeline.building())
        return OpenResult::NeedsIndex;
    showTimeline();
    return OpenResult::Ready;
}

bool RecordingView::buildStep(qint64 bytes) {
    if (!m_timeline.building())
        return true;
    if (!m_timeline.buildStep(bytes))
        return false;
    takeNotices();
    if (m_timeline.ready())
        showTimeline();
    else
        m_message = m_timeline.message();
    return true;
}

double RecordingView::buildProgress() const {
    return m_timeline.building() ? m_timeline.buildProgress() : (m_ready ? 1.0 : 0.0);
}

void RecordingView::cancelBuild() {
    m_timeline.cancelBuild();
}

void RecordingView::takeNotices() {
    QStringList lines = m_timeline.notices();
    if (lines.size() > NoticeLines) {
        const qsizetype more = lines.size() - (NoticeLines - 1);
        lines.resize(NoticeLines - 1);
        lines << tr("… und %n weitere Hinweise.", int(more));
    }
    m_notice = lines.join(u'\n');
}

void RecordingView::takeTimeline() {
    m_medianStepMs = m_timeline.medianStepMs();
    if (m_timeline.rowCount() == 0) {
        m_firstMs = m_endMs = 0;
    } else {
        m_firstMs = m_timeline.firstMs();
        m_endMs = m_timeline.lastMs() + 1;
    }
}

void RecordingView::showTimeline() {
    m_ready = true;
    takeTimeline();
    if (const auto opened = m_timeline.openedFileSpan())
        setSpan(opened->first, opened->second);
    else
        showAll();
}

bool RecordingView::refresh(qint64 bytes) {
    if (!m_ready)
        return false;
    const bool whole = m_fromMs <= m_firstMs && m_toMs >= m_endMs;
    const bool atEnd = m_toMs >= m_endMs;
    const qint64 span = spanMs();
    if (!m_timeline.refresh(bytes))
        return false;
    takeNotices();
    takeTimeline();
    if (whole)
        showAll();
    else if (atEnd)
        setSpan(m_endMs - span, m_endMs);
    else
        setSpan(m_fromMs, m_toMs);
    return true;
}

quint64 RecordingView::rowCount() const {
    return m_ready ? m_timeline.rowCount() : 0;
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
        auto records = m_timeline.recordsAround(m_fromMs, m_toMs);
        if (!records) {
            m_message = m_timeline.message();
            return std::nullopt;
        }
        out.kind = ViewPicture::Kind::Records;
        out.records = std::move(*records);
        return out;
    }
    auto columns = m_timeline.columns(m_fromMs, m_toMs, m_columns);
    if (!columns) {
        m_message = m_timeline.message();
        return std::nullopt;
    }
    out.kind = ViewPicture::Kind::Columns;
    out.columns = std::move(*columns);
    return out;
}

std::optional<RecordedFrame> RecordingView::recordNear(qint64 ms) {
    if (!m_ready)
        return std::nullopt;
    auto row = m_timeline.rowNear(ms);
    if (!row && m_timeline.rowCount() > 0)
        m_message = m_timeline.message();
    return row;
}

std::optional<SpanStatistics> RecordingView::statistics(qint64 fromMs, qint64 toMs) {
    if (!m_ready)
        return std::nullopt;
    auto out = m_timeline.statisticsOfTimes(fromMs, toMs);
    if (!out)
        m_message = m_timeline.message();
    return out;
}

bool RecordingView::saveRows(qint64 fromMs, qint64 toMs, const QString& path) {
    if (!m_ready)
        return false;
    QSaveFile file(path);
    const auto failed = [this, &file, &path] {
        file.cancelWriting();
        m_message = tr("Die Datei \"%1\" kann nicht geschrieben werden: %2")
                        .arg(QDir::toNativeSeparators(path), file.errorString());
        return false;
    };
    if (!file.open(QIODevice::WriteOnly))
        return failed();
    QByteArray out;
    out.append(recordingBom);
    out.append(m_timeline.headerLine());
    out.append("\r\n");
    bool writeFailed = false;
    const bool read = m_timeline.copyRows(fromMs, toMs, [&](QByteArrayView row) {
        out.append(row);
        out.append("\r\n");
        if (out.size() >= (1 << 20)) {
            writeFailed = file.write(out) != out.size();
            out.clear();
        }
        return !writeFailed;
    });
    if (writeFailed)
        return failed();
    if (!read) {
        file.cancelWriting();
        m_message = m_timeline.message();
        return false;
    }
    if (file.write(out) != out.size() || !file.commit())
        return failed();
    return true;
}

} // namespace wavelo::recording
