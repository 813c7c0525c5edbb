#include "recording/journalmarkers.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <optional>
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QJsonObject>
#include <QLocale>
#include <QRegularExpression>

namespace wavelo::recording {

namespace {

QString tr(const char* text, int n = -1) {
    return QCoreApplication::translate("wavelo::recording::JournalMarkers", text, nullptr, n);
}

QString durationText(qint64 ms) {
    const QLocale locale;
    ms = std::abs(ms);
    if (ms < 1000)
        return tr("%1 ms").arg(ms);
    if (ms < 60000)
        return tr("%1 s").arg(locale.toString(ms / 1000.0, 'f', 1));
    if (ms < 3600000)
        return tr("%1 min").arg(locale.toString(ms / 60000.0, 'f', 1));
    return tr("%1 h").arg(locale.toString(ms / 3600000.0, 'f', 1));
}

std::optional<qint64> hostTime(const QJsonObject& line) {
    const QJsonValue time = line.value(QStringLiteral("time"));
    if (!time.isString())
        return std::nullopt;
    const QDateTime at = QDateTime::fromString(time.toString(), Qt::ISODateWithMs);
    if (!at.isValid())
        return std::nullopt;
    return at.toMSecsSinceEpoch();
}

// The device's stamp in a field, where the line has one.
qint64 deviceTime(const QJsonObject& line, const QString& field, qint64 otherwise) {
    const QJsonValue stamp = line.value(field);
    return stamp.isDouble() ? stamp.toInteger(otherwise) : otherwise;
}

QString byAlarm(const QJsonObject& line, const QString& text) {
    return line.value(QStringLiteral("by")).toString() == QLatin1String("alarm")
               ? tr("%1 (Alarm)").arg(text)
               : text;
}

// Follows the connection through the journal, so that a connect after a loss reads as the
// connection being back.
class MarkerReader {
public:
    std::optional<JournalMarker> markerOf(const QJsonObject& line, qint64 timeMs) {
        const QString event = line.value(QStringLiteral("event")).toString();
        const auto marker = [&](qint64 at, const QString& text) {
            return std::optional(JournalMarker{at, event, text});
        };
        if (event == QLatin1String("mark")) {
            const QString name = line.value(QStringLiteral("name")).toString();
            return marker(deviceTime(line, QStringLiteral("stamp"), timeMs),
                          name.isEmpty() ? tr("Markierung") : tr("Markierung: %1").arg(name));
        }
        if (event == QLatin1String("alarm")) {
            QString name = line.value(QStringLiteral("name")).toString();
            if (name.isEmpty())
                name = line.value(QStringLiteral("alarm")).toString();
            return marker(deviceTime(line, QStringLiteral("stamp"), timeMs),
                          tr("Alarm: %1").arg(name));
        }
        if (event == QLatin1String("lost")) {
            m_lost = true;
            return marker(timeMs, lostText(line));
        }
        if (event == QLatin1String("connected")) {
            const bool back = std::exchange(m_lost, false);
            return marker(timeMs, back ? tr("Verbindung wieder da") : tr("Verbindung hergestellt"));
        }
        if (event == QLatin1String("start")) {
            // A recorder started anew: its first connect is no return.
            m_lost = false;
            return std::nullopt;
        }
        if (event == QLatin1String("gap"))
            return marker(deviceTime(line, QStringLiteral("fromMs"), timeMs), gapText(line));
        if (event == QLatin1String("file-opened"))
            return marker(
                timeMs,
                tr("Datei geöffnet: %1").arg(line.value(QStringLiteral("file")).toString()));
        if (event == QLatin1String("recording-started"))
            return marker(timeMs, byAlarm(line, tr("Aufzeichnung gestartet")));
        if (event == QLatin1String("recording-stopped"))
            return marker(timeMs, byAlarm(line, tr("Aufzeichnung beendet")));
        return std::nullopt;
    }

private:
    static QString lostText(const QJsonObject& line) {
        const QString reason = line.value(QStringLiteral("reason")).toString();
        if (reason == QLatin1String("closed"))
            return tr("Verbindung verloren: vom Gerät geschlossen");
        if (reason == QLatin1String("silent"))
            return tr("Verbindung verloren: %1 ohne Antwort")
                .arg(durationText(
                    qint64(line.value(QStringLiteral("seconds")).toDouble() * 1000.0)));
        const QString message = line.value(QStringLiteral("message")).toString();
        return message.isEmpty() ? tr("Verbindung verloren")
                                 : tr("Verbindung verloren: %1").arg(message);
    }

    static QString gapText(const QJsonObject& line) {
        const qint64 gaps = line.value(QStringLiteral("gaps")).toInteger(1);
        const qint64 from = line.value(QStringLiteral("fromMs")).toInteger();
        const qint64 to = line.value(QStringLiteral("toMs")).toInteger();
        const qint64 widest = line.value(QStringLiteral("widestMs")).toInteger(to - from);
        if (gaps > 1)
            return tr("%n Lücken, die größte %1", int(std::min<qint64>(gaps, INT_MAX)))
                .arg(durationText(widest));
        // A step back is the device's clock set back, not a pause.
        return to < from ? tr("Zeit zurückgesprungen um %1").arg(durationText(to - from))
                         : tr("Lücke: %1").arg(durationText(to - from));
    }

    bool m_lost = false;
};

} // namespace

QString journalPathOf(const QString& csvPath) {
    const QFileInfo info(csvPath);
    QString name = info.fileName();
    if (name.endsWith(QLatin1String(".part")))
        name.chop(5);
    if (name.endsWith(QLatin1String(".csv"), Qt::CaseInsensitive))
        name.chop(4);
    const QDir dir = info.dir();
    const QString own = dir.filePath(name + QStringLiteral("-events.jsonl"));
    if (QFileInfo::exists(own))
        return own;
    static const QRegularExpression rotated(QStringLiteral("^(.+)-\\d{8}T\\d{6}Z(-\\d+)?$"));
    const QRegularExpressionMatch match = rotated.match(name);
    if (match.hasMatch())
        return dir.filePath(match.captured(1) + QStringLiteral("-events.jsonl"));
    return own;
}

JournalMarkers journalMarkersOf(QByteArrayView bytes) {
    JournalMarkers out;
    MarkerReader reader;
    qsizetype pos = 0;
    while (pos < bytes.size()) {
        const void* found = std::memchr(bytes.data() + pos, '\n', size_t(bytes.size() - pos));
        const qsizetype end = found ? static_cast<const char*>(found) - bytes.data() : bytes.size();
        const QByteArrayView line = bytes.sliced(pos, end - pos).trimmed();
        pos = end + 1;
        if (line.isEmpty())
            continue;
        const QJsonDocument document = QJsonDocument::fromJson(line.toByteArray());
        const QJsonObject object = document.object();
        const std::optional<qint64> time = hostTime(object);
        if (!document.isObject() || !object.value(QStringLiteral("event")).isString() || !time) {
            ++out.skippedLines;
            continue;
        }
        if (auto marker = reader.markerOf(object, *time))
            out.markers.push_back(std::move(*marker));
    }
    // The device's stamps and the host's times need not keep the journal's order.
    std::stable_sort(
        out.markers.begin(), out.markers.end(),
        [](const JournalMarker& a, const JournalMarker& b) { return a.timeMs < b.timeMs; });
    return out;
}

JournalMarkers readJournalMarkers(const QString& journalPath) {
    QFile file(journalPath);
    if (!file.exists())
        return {};
    if (!file.open(QIODevice::ReadOnly)) {
        JournalMarkers out;
        out.message = tr("Das Ereignisprotokoll \"%1\" kann nicht gelesen werden: %2")
                          .arg(QDir::toNativeSeparators(journalPath), file.errorString());
        return out;
    }
    return journalMarkersOf(file.readAll());
}

std::vector<MarkerGroup> groupMarkers(const std::vector<JournalMarker>& markers, qint64 fromMs,
                                      qint64 toMs, const std::function<double(qint64)>& columnOf,
                                      double mergeColumns) {
    std::vector<MarkerGroup> groups;
    auto it = std::lower_bound(markers.begin(), markers.end(), fromMs,
                               [](const JournalMarker& m, qint64 ms) { return m.timeMs < ms; });
    for (; it != markers.end() && it->timeMs < toMs; ++it) {
        const double column = columnOf(it->timeMs);
        if (!groups.empty() && column - groups.back().column < mergeColumns) {
            groups.back().texts.append(it->text);
            continue;
        }
        groups.push_back({it->timeMs, column, {it->text}});
    }
    return groups;
}

} // namespace wavelo::recording
