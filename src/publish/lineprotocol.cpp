#include "publish/lineprotocol.h"

#include <charconv>

namespace wavelo::publish {

namespace {

// The "i" marks an integer; without it InfluxDB reads a float. to_chars() writes no terminating
// zero, hence the explicit length.
void appendInteger(QByteArray& out, const char* key, qint64 value) {
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(key).append(digits, end - digits).append('i');
}

// The shortest text that reads back as the same double.
void appendFloat(QByteArray& out, const char* key, double value) {
    char digits[32];
    const auto end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    out.append(key).append(digits, end - digits);
}

} // namespace

QByteArray escapeTagValue(const QString& value) {
    QByteArray out;
    const QByteArray utf8 = value.toUtf8();
    out.reserve(utf8.size());
    for (const char c : utf8) {
        // Bytes of multi-byte UTF-8 characters are 0x80 or higher, so they never match here.
        if (c == ',' || c == '=' || c == ' ')
            out.append('\\');
        out.append(c);
    }
    return out;
}

bool isValidBenchName(const QString& name) {
    if (name.isEmpty() || name.size() > 128)
        return false;
    for (const QChar c : name)
        if (c == u'+' || c == u'#' || c == u'/' || c == u'\\' || c.unicode() < 0x20 ||
            c.unicode() == 0x7f)
            return false;
    return true;
}

bool isValidTopicPrefix(const QString& prefix) {
    // Brokers keep topics that begin with "$" for themselves and do not pass ours on.
    if (prefix.isEmpty() || prefix.size() > 256 || prefix.startsWith(u'$'))
        return false;
    for (const QString& level : prefix.split(u'/'))
        if (!isValidBenchName(level))
            return false;
    return true;
}

LineFormatter::LineFormatter(const QString& bench)
    : m_head(QByteArrayLiteral("quarlin,bench=") + escapeTagValue(bench) + ' ') {
}

qint64 LineFormatter::append(QByteArray& out, const device::DeviceSample& s, qint64 hostNs) {
    // Times rise strictly even if the clock steps back: after 100, a host time of 90 gives 101.
    m_lastNs = hostNs > m_lastNs ? hostNs : m_lastNs + 1;
    out.append(m_head);
    appendInteger(out, "a=", s.CountA);
    appendInteger(out, ",b=", s.CountB);
    appendInteger(out, ",c=", s.CountC);
    appendInteger(out, ",d=", s.CountD);
    appendInteger(out, ",inputs=", s.Inputs);
    appendFloat(out, ",a_volts=", s.CountA / device::CountsPerVolt);
    appendFloat(out, ",b_volts=", s.CountB / device::CountsPerVolt);
    appendInteger(out, ",stamp=", s.TimeStampMs);
    char digits[24];
    const auto end = std::to_chars(digits, digits + sizeof digits, m_lastNs).ptr;
    out.append(' ').append(digits, end - digits).append('\n');
    return m_lastNs;
}

} // namespace wavelo::publish
