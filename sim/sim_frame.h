#pragma once

#include <QByteArray>
#include <QtGlobal>

class QRandomGenerator;

namespace quarlinsim {

// Bytes of one answer on the wire: 30 characters of frame plus CR LF.
inline constexpr int FrameWireLength = 32;

// Channel A: a slow sine over 0..255 with a period of ten seconds.
int channelA(qint64 ms);
// Channel B: a ramp over 0..255 that climbs one count every 20 ms and wraps.
int channelB(qint64 ms);

// One answer: "][", 13-digit time stamp, ";", A, ";", B, ";", inputs (4 digits each), CR LF.
// Values outside what a field can hold are clamped so the layout never shifts.
QByteArray buildFrame(qint64 ms, int countA, int countB, int inputs);

// The same bytes with the time stamp of each frame that starts at a multiple of FrameWireLength
// set to `ms`; a piece too short to hold a stamp stays as it is. Writes start at a frame's start.
QByteArray withTimeStamp(QByteArray frames, qint64 ms);

// The same frame with channel A replaced by a field that is not a number, "02a5".
QByteArray withBadChannelA(QByteArray frame);

// `count` random bytes. Half of them are drawn from CR, LF, "]" and "[" so that noise always
// holds what a frame finder trips over, not just bytes it skips anyway.
QByteArray makeNoise(QRandomGenerator& random, qsizetype count);

} // namespace quarlinsim
