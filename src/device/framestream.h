#pragma once

#include <QByteArray>
#include <QList>

namespace wavelo::device {

// Finds the frames in the cleaned text of successive socket reads. TCP may split a frame over
// two reads or join several in one, so an incomplete frame is carried over to the next read,
// and text that cannot begin a frame is dropped. The carried text stays under one frame's
// length, whatever is fed.
class FrameStream {
public:
    // Returns the complete frames, in order, that this text completes or holds. Frames that a
    // next frame's start cut short are dropped; with `cutShort`, they are added there.
    QList<QByteArray> feed(const QByteArray& cleanedText, QList<QByteArray>* cutShort = nullptr);

    // Forgets the carried-over text (a new connection starts afresh).
    void clear() { m_carry.clear(); }

    qsizetype pendingSize() const { return m_carry.size(); }

private:
    QByteArray m_carry;
};

} // namespace wavelo::device
