// Feeds FrameStream the reads a socket might deliver and checks what comes out.
//
// Input: a mode byte, then
//  - even mode, arbitrary reads: length-prefixed chunks ([n][n bytes]; n = 255 clears the
//    stream, as a reconnect does), each cleaned as the intake cleans a read;
//  - odd mode, a stream of frames: 28-byte blocks become frames (25 field bytes mapped to digits,
//    blanks and signs, three separators of any byte but CR and LF); the bytes left over cut the
//    stream into reads and put line ends between them.
//
// In both modes: every frame handed out passes isFrame and stands in the text as received, the
// carried text stays under one frame's length, and every frame whose fields hold only digits,
// blanks and signs comes out, in order. With frames alone, exactly those frames come out.
#include "device/frame.h"
#include "device/framestream.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QByteArray>
#include <QList>
#include <QLocale>

using namespace wavelo::device;

namespace {

[[noreturn]] void fail(const char* what) {
    fprintf(stderr, "fuzz_framestream: %s\n", what);
    abort();
}

void check(bool ok, const char* what) {
    if (!ok)
        fail(what);
}

constexpr char FieldAlphabet[] = "0123456789 +-";
constexpr qsizetype SeparatorPositions[] = {15, 20, 25};

bool isFieldChar(char c) {
    return c != '\0' && std::strchr(FieldAlphabet, c) != nullptr;
}

bool isSeparatorPosition(qsizetype i) {
    for (const qsizetype p : SeparatorPositions)
        if (i == p)
            return true;
    return false;
}

// A frame whose fields hold no "[" or "]": it cannot contain a second frame start or end in
// half of one, so a stream must never lose it.
bool isCleanFrameAt(const QByteArray& text, qsizetype at) {
    if (text.size() - at < FrameLength || text[at] != ']' || text[at + 1] != '[')
        return false;
    for (qsizetype i = 2; i < FrameLength; ++i)
        if (!isSeparatorPosition(i) && !isFieldChar(text[at + i]))
            return false;
    return true;
}

QList<QByteArray> cleanFramesIn(const QByteArray& text) {
    QList<QByteArray> frames;
    for (qsizetype at = text.indexOf("]["); at >= 0; at = text.indexOf("][", at + 1)) {
        if (isCleanFrameAt(text, at)) {
            frames.append(text.mid(at, FrameLength));
            at += FrameLength - 1;
        }
    }
    return frames;
}

bool isSubsequence(const QList<QByteArray>& wanted, const QList<QByteArray>& got) {
    qsizetype g = 0;
    for (const QByteArray& w : wanted) {
        while (g < got.size() && got[g] != w)
            ++g;
        if (g == got.size())
            return false;
        ++g;
    }
    return true;
}

// What the intake does with each frame; a bad field is the expected failure.
void decode(const QByteArray& frame, const QLocale& german) {
    DeviceSample sample;
    try {
        sample = decodeFrame(frame);
    } catch (const FrameFieldError& e) {
        check(!e.message().isEmpty(), "field error without a message");
        return;
    }
    check(sample.CountC == sample.CountA && sample.CountD == sample.CountB, "C/D differ from A/B");
    const QString text = frameTimeText(frame, sample, german);
    check(text.size() > 4 && text[text.size() - 4] == u'.', "time text without milliseconds");
    for (qsizetype i = text.size() - 3; i < text.size(); ++i)
        check(text[i].isDigit(), "milliseconds are not three digits");
}

// One connection's worth of reads between two clears.
struct Session {
    QByteArray received; // cleaned, as one text
    QList<QByteArray> frames;
};

class Harness {
public:
    void read(const QByteArray& raw) {
        const QByteArray cleaned = removeCarriageReturns(removeLineFeeds(raw));
        m_session.received += cleaned;
        const QList<QByteArray> frames = m_stream.feed(cleaned);
        check(m_stream.pendingSize() < FrameLength, "carry reached a frame's length");
        for (const QByteArray& frame : frames) {
            check(isFrame(frame), "handed out a text that is not a frame");
            check(m_session.received.contains(frame), "handed out text that was not received");
            decode(frame, m_german);
        }
        m_session.frames += frames;
    }

    void reconnect() {
        finishSession();
        m_stream.clear();
        check(m_stream.pendingSize() == 0, "clear kept text");
    }

    // Returns every frame handed out since the last reconnect.
    QList<QByteArray> finishSession() {
        check(isSubsequence(cleanFramesIn(m_session.received), m_session.frames),
              "a frame was lost");
        const QList<QByteArray> frames = m_session.frames;
        m_session = {};
        return frames;
    }

    qsizetype pendingSize() const { return m_stream.pendingSize(); }

private:
    FrameStream m_stream;
    Session m_session;
    QLocale m_german{QLocale::German, QLocale::Germany};
};

void arbitraryReads(const uint8_t* data, size_t size) {
    Harness harness;
    size_t pos = 0;
    while (pos < size) {
        const size_t n = data[pos++];
        if (n == 255) {
            harness.reconnect();
            continue;
        }
        const size_t take = std::min(n, size - pos);
        harness.read(QByteArray(reinterpret_cast<const char*>(data + pos), qsizetype(take)));
        pos += take;
    }
    harness.finishSession();
}

QByteArray frameFrom(const uint8_t* block) {
    QByteArray frame = "][";
    qsizetype b = 0;
    for (qsizetype i = 2; i < FrameLength; ++i) {
        const uint8_t byte = block[b++];
        if (isSeparatorPosition(i))
            frame += (byte == '\r' || byte == '\n') ? char(byte + 1) : char(byte);
        else
            frame += FieldAlphabet[byte % (sizeof FieldAlphabet - 1)];
    }
    return frame;
}

void framesSplit(const uint8_t* data, size_t size) {
    constexpr size_t BlockSize = FrameLength - 2;
    const size_t count = size / BlockSize;
    QList<QByteArray> sent;
    QByteArray text;
    for (size_t i = 0; i < count; ++i) {
        sent.append(frameFrom(data + i * BlockSize));
        text += sent.back();
    }
    const uint8_t* cuts = data + count * BlockSize;
    const size_t cutCount = size - count * BlockSize;

    // A cut byte: low six bits the read's length, bit 6 a CR and bit 7 an LF in front of it.
    Harness harness;
    qsizetype pos = 0;
    for (size_t c = 0; pos < text.size(); ++c) {
        const uint8_t cut = cutCount > 0 ? cuts[c % cutCount] : uint8_t(FrameLength);
        QByteArray read;
        if (cut & 0x40)
            read += '\r';
        if (cut & 0x80)
            read += '\n';
        // Empty reads only on the first pass over the cut bytes, so the stream always ends.
        const qsizetype n = c < cutCount ? cut & 0x3f : qMax(cut & 0x3f, 1);
        read += text.mid(pos, n);
        pos += n;
        harness.read(read);
    }
    check(harness.pendingSize() == 0, "text left over after whole frames");
    check(harness.finishSession() == sent, "the frames sent did not come out as sent");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size == 0)
        return 0;
    if (data[0] & 1)
        framesSplit(data + 1, size - 1);
    else
        arbitraryReads(data + 1, size - 1);
    return 0;
}
