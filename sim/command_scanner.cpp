/*
 * Appends each read to a pending buffer, scans it from the front and returns the completed
 * commands in stream order. The two-byte requests are checked in feed itself, the longer output
 * token in matchOutput. What the scan has passed is removed at the end of the call, so the next
 * read goes on from an unfinished token.
 */
#include "command_scanner.h"

namespace quarlinsim {

namespace {

constexpr qsizetype OutputLength = 6; // "O1" and four digits

bool isDigit(char c) {
    return c >= '0' && c <= '9';
}

enum class Match { No, Partial, Full };

// How the bytes from `at` match the output command; Partial when the text ends inside it.
Match matchOutput(const QByteArray& text, qsizetype at) {
    for (qsizetype k = 1; k < OutputLength; ++k) {
        if (at + k >= text.size())
            return Match::Partial;
        const char c = text.at(at + k);
        if (k == 1 ? c != '1' : !isDigit(c))
            return Match::No;
    }
    return Match::Full;
}

} // namespace

std::vector<SimCommand> CommandScanner::feed(QByteArrayView bytes) {
    m_pending.append(bytes);
    std::vector<SimCommand> found;
    qsizetype i = 0;
    const qsizetype n = m_pending.size();
    while (i < n) {
        const char c = m_pending.at(i);
        if (c == 'A' || c == 'D') {
            // A last 'A' or 'D' may still become a request, so the scan stops on it.
            if (i + 1 == n)
                break;
            if (m_pending.at(i + 1) == '1') {
                found.push_back({SimCommand::Kind::Request, m_pending.mid(i, 2), 0});
                i += 2;
                continue;
            }
        } else if (c == 'O') {
            const Match m = matchOutput(m_pending, i);
            if (m == Match::Partial)
                break;
            if (m == Match::Full) {
                const QByteArray text = m_pending.mid(i, OutputLength);
                found.push_back({SimCommand::Kind::Output, text, text.mid(2).toInt()});
                i += OutputLength;
                continue;
            }
        }
        // After a mismatch only one byte is skipped, so in "O1O10255" the second 'O' still starts
        // a match, with value 255.
        ++i;
    }
    m_pending.remove(0, i);
    return found;
}

} // namespace quarlinsim
