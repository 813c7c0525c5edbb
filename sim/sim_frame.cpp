#include "sim_frame.h"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <QRandomGenerator>

namespace quarlinsim {

namespace {

constexpr qint64 SinePeriodMs = 10000;
constexpr qint64 RampStepMs = 20;
constexpr qint64 TimeStampModulus = 10000000000000LL; // 13 digits

// Positive remainder, so clocks before the epoch still give values in range.
qint64 wrap(qint64 value, qint64 modulus) {
    // In C++ the remainder takes the sign of the dividend: -1 % 10000 is -1, which becomes 9999.
    const qint64 r = value % modulus;
    return r < 0 ? r + modulus : r;
}

QByteArray digits(qint64 value, int width) {
    return QByteArray::number(value).rightJustified(width, '0');
}

} // namespace

int channelA(qint64 ms) {
    const double phase = 2.0 * std::numbers::pi * double(wrap(ms, SinePeriodMs)) / SinePeriodMs;
    // Swings over 0 to 255: 128 at 0 ms, 255 at 2500 ms and 0 at 7500 ms.
    return int(std::lround(127.5 + 127.5 * std::sin(phase)));
}

int channelB(qint64 ms) {
    return int(wrap(ms / RampStepMs, 256));
}

QByteArray buildFrame(qint64 ms, int countA, int countB, int inputs) {
    QByteArray frame;
    frame.reserve(FrameWireLength);
    frame += "][";
    frame += digits(wrap(ms, TimeStampModulus), 13);
    frame += ';';
    // Padding never shortens a number, so the clamp is what keeps the field at four characters.
    frame += digits(std::clamp(countA, 0, 9999), 4);
    frame += ';';
    frame += digits(std::clamp(countB, 0, 9999), 4);
    frame += ';';
    frame += digits(std::clamp(inputs, 0, 9999), 4);
    frame += "\r\n";
    return frame;
}

QByteArray withTimeStamp(QByteArray frames, qint64 ms) {
    const QByteArray stamp = digits(wrap(ms, TimeStampModulus), 13);
    for (qsizetype at = 0; at + 15 <= frames.size(); at += FrameWireLength) {
        if (frames.at(at) == ']' && frames.at(at + 1) == '[')
            frames.replace(at + 2, 13, stamp);
    }
    return frames;
}

QByteArray withBadChannelA(QByteArray frame) {
    // Channel A stands at characters 17 to 20 of the frame.
    if (frame.size() >= 20)
        frame.replace(16, 4, "02a5");
    return frame;
}

QByteArray makeNoise(QRandomGenerator& random, qsizetype count) {
    static constexpr char Tricky[] = {'\r', '\n', ']', '['};
    QByteArray noise(count, Qt::Uninitialized);
    for (char& c : noise) {
        const quint32 r = random.generate();
        // An odd number picks a line-end or bracket character, so about half the noise resembles
        // frame edges; 5 gives ']'.
        c = (r & 1u) ? Tricky[(r >> 1) & 3u] : char((r >> 8) & 0xFFu);
    }
    return noise;
}

} // namespace quarlinsim
