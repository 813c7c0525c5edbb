/*
 * Passes received bytes through the server-data switch and then the echo switch, while direct
 * appends skip both, and counts what leaves the list.
 */
#include "workbench/consolelog.h"

#include "device/frame.h"

namespace wavelo::workbench {

ConsoleLog::ConsoleLog(QObject* parent)
    : QObject(parent), m_lines{QStringLiteral("Testing Quarlin for tcp/ip WiFi"), QString(),
                               QString()} {
}

void ConsoleLog::write(const QString& text) {
    if (m_echo)
        append(text);
}

void ConsoleLog::writeReceived(const QByteArray& bytes) {
    if (m_serverData)
        write(QString::fromLatin1(device::removeLineFeeds(bytes)));
}

void ConsoleLog::append(const QString& text) {
    // Trimming comes before adding, so up to 21 lines can stand afterwards: with 21 present, one
    // goes and the new one makes 21 again.
    const qsizetype excess = m_lines.size() - Keep;
    if (excess > 0) {
        m_lines.erase(m_lines.begin(), m_lines.begin() + excess);
        m_dropped += excess;
    }
    m_lines.append(text);
    emit appended();
}

void ConsoleLog::clear() {
    m_dropped += m_lines.size();
    m_lines.clear();
    emit cleared();
}

} // namespace wavelo::workbench
