#pragma once

#include <QObject>
#include <QStringList>

namespace wavelo::workbench {

// The console's lines, apart from any view: what the session sends and receives and what the
// program reports, while its switches let it. Only the newest lines are kept.
class ConsoleLog : public QObject {
    Q_OBJECT
public:
    // Before a line is added, the oldest go until at most this many remain.
    static constexpr int Keep = 20;

    explicit ConsoleLog(QObject* parent = nullptr);

    // Writes a line while the echo switch ("A&usgabe") is on.
    void write(const QString& text);
    // Writes received bytes, without line feeds, while both switches are on.
    void writeReceived(const QByteArray& bytes);
    // Adds a line whatever the switches say.
    void append(const QString& text);
    void clear();

    // The lines as written, CR and LF included.
    const QStringList& lines() const { return m_lines; }
    // Lines that have left the console so far; lets a selection in a view follow its lines.
    qint64 dropped() const { return m_dropped; }

    void setEcho(bool on) { m_echo = on; }
    bool echo() const { return m_echo; }
    // "Server &Daten": received bytes are echoed too.
    void setServerData(bool on) { m_serverData = on; }
    bool serverData() const { return m_serverData; }

signals:
    // A line was added (views may bring themselves up to date later).
    void appended();
    // Every line went (views show that at once).
    void cleared();

private:
    QStringList m_lines;
    qint64 m_dropped = 0;
    bool m_echo = true;
    bool m_serverData = true;
};

} // namespace wavelo::workbench
