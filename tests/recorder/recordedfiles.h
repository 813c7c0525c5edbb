#pragma once

// What a recorder left in its folder, read back for the suites: the journal's lines and the
// rows of a recording.
#include "recording/recordingformat.h"

#include <optional>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>

inline QList<QJsonObject> readJournal(const QString& path) {
    QFile file(path);
    QList<QJsonObject> lines;
    if (file.open(QIODevice::ReadOnly))
        for (const QByteArray& line : file.readAll().split('\n'))
            if (!line.isEmpty())
                lines.append(QJsonDocument::fromJson(line).object());
    return lines;
}

// The device stamps of a recording's rows; nothing unless it starts with the mark and the
// header and holds whole rows only, each parsing and ending in CR LF.
inline std::optional<QList<qint64>> recordedStamps(const QString& path) {
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return std::nullopt;
    const QByteArray text = file.readAll();
    const QByteArray head =
        QByteArray(wavelo::recording::recordingBom.data(), wavelo::recording::recordingBom.size()) +
        wavelo::recording::recordingHeader() + "\r\n";
    if (!text.startsWith(head) || !text.endsWith("\r\n"))
        return std::nullopt;
    QList<qint64> stamps;
    const QByteArray body = text.mid(head.size());
    if (body.isEmpty())
        return stamps;
    for (const QByteArray& line : body.chopped(1).split('\n')) {
        const auto frame = line.endsWith('\r')
                               ? wavelo::recording::parseRecordingRow(line.chopped(1))
                               : std::nullopt;
        if (!frame)
            return std::nullopt;
        stamps.append(frame->TimeStampMs);
    }
    return stamps;
}
