#pragma once

#include <cstdio>
#include <functional>
#include <QJsonObject>
#include <QString>

namespace wavelo::recording {

// What happened to a recording beside its rows, as one JSON object a line in NAME-events.jsonl:
// {"event": …, "time": ISO 8601 UTC with ms, and the event's own fields}. Each line is written
// at once (a journal that loses its last lines in a crash would hide why the crash came) and,
// when an echo stream is given, also there: under systemd standard error is the system journal.
class EventJournal {
public:
    using Clock = std::function<qint64()>;
    explicit EventJournal(Clock utcNowMs);
    ~EventJournal();
    EventJournal(const EventJournal&) = delete;
    EventJournal& operator=(const EventJournal&) = delete;

    // Appends to the file (made if missing). Throws std::runtime_error with the reason.
    void open(const QString& path);
    void setEcho(std::FILE* stream) { m_echo = stream; }
    // Also hands each line (JSON with its "\n") to `listener`, after the file and the echo.
    void setListener(std::function<void(const QByteArray&)> listener) {
        m_listener = std::move(listener);
    }
    const QString& path() const { return m_path; }
    // False once the path names another file or none (the folder was removed and perhaps made
    // again): the lines then go nowhere anyone reads, and open() is to be called again.
    bool isAtPath() const;

    void write(const QString& event, QJsonObject fields = {});
    // Lines that could not reach the file (a full disk): the echo still had them.
    quint64 lostLines() const { return m_lost; }

private:
    Clock m_clock;
    QString m_path;
    int m_fd = -1;
    std::FILE* m_echo = nullptr;
    std::function<void(const QByteArray&)> m_listener;
    quint64 m_lost = 0;
};

} // namespace wavelo::recording
