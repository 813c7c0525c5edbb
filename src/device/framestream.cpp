#include "device/framestream.h"

#include "device/frame.h"

namespace wavelo::device {

namespace {
constexpr char FrameStart[] = "][";
}

QList<QByteArray> FrameStream::feed(const QByteArray& cleanedText, QList<QByteArray>* cutShort) {
    // Without a carry the read is scanned where it is; implicit sharing avoids a copy.
    const QByteArray text = m_carry.isEmpty() ? cleanedText : m_carry + cleanedText;
    m_carry.clear();

    QList<QByteArray> frames;
    const qsizetype size = text.size();
    qsizetype pos = 0;
    while (pos < size) {
        const qsizetype start = text.indexOf(FrameStart, pos);
        if (start < 0)
            break;
        if (size - start < FrameLength) {
            m_carry = text.mid(start);
            break;
        }
        // A well-formed frame holds "][" only at its start, and it ends in a digit, so a later
        // "][" (also one that begins with its last character) means the frame was cut off: the
        // candidate restarts there.
        const qsizetype window = qMin(FrameLength - 1, size - start - 2);
        const qsizetype inner = QByteArrayView(text).sliced(start + 2, window).indexOf(FrameStart);
        if (inner >= 0) {
            if (cutShort)
                cutShort->append(text.mid(start, 2 + inner));
            pos = start + 2 + inner;
            continue;
        }
        frames.append(text.mid(start, FrameLength));
        pos = start + FrameLength;
    }
    // A "]" at the very end may be the first half of the next frame's start.
    if (m_carry.isEmpty() && size > 0 && text.back() == ']')
        m_carry = QByteArray(1, ']');
    return frames;
}

} // namespace wavelo::device
