// Time texts of arbitrary 64-bit stamps.
//
// Input: eight bytes of stamp (little-endian), then a style byte: bit 0 pads the stamp field
// with blanks instead of zeros, bit 1 writes a "+" before a non-negative stamp, bits 2-3 pick
// the locale. A stamp that fits the 13-character field goes through a real frame and decodeFrame;
// any other is handed to frameTimeText with the frame of its last 13 digits, as no device could
// send it but the function must still not fail on it.
#include "device/frame.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <QByteArray>
#include <QDateTime>
#include <QLocale>

using namespace wavelo::device;

namespace {

[[noreturn]] void fail(const char* what, qint64 stamp, const QString& text) {
    fprintf(stderr, "fuzz_timetext: %s (stamp %lld, text \"%s\")\n", what,
            static_cast<long long>(stamp), text.toUtf8().constData());
    abort();
}

QByteArray stampField(qint64 stamp, uint8_t style) {
    const bool blanks = style & 1;
    const bool plus = (style & 2) && stamp >= 0;
    QByteArray digits = QByteArray::number(stamp);
    const bool negative = digits.startsWith('-');
    if (negative)
        digits.remove(0, 1);
    const QByteArray sign = negative ? "-" : plus ? "+" : "";
    if (sign.size() + digits.size() > 13)
        return QByteArray(); // does not fit
    if (blanks)
        return (sign + digits).rightJustified(13, ' ');
    return sign + digits.rightJustified(13 - sign.size(), '0');
}

QLocale localeFor(uint8_t style) {
    switch ((style >> 2) & 3) {
    case 0:
        return QLocale(QLocale::German, QLocale::Germany);
    case 1:
        return QLocale(QLocale::English, QLocale::UnitedStates);
    case 2:
        return QLocale(QLocale::Japanese, QLocale::Japan);
    default:
        return QLocale::c();
    }
}

// The milliseconds into the shown second, which is the stamp rounded down.
int millisOf(qint64 stamp) {
    const int rest = int(stamp % 1000);
    return rest < 0 ? rest + 1000 : rest;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 8)
        return 0;
    uint64_t bits = 0;
    for (int i = 7; i >= 0; --i)
        bits = (bits << 8) | data[i];
    qint64 stamp = 0;
    std::memcpy(&stamp, &bits, sizeof stamp);
    const uint8_t style = size > 8 ? data[8] : 0;

    QByteArray field = stampField(stamp, style);
    DeviceSample sample;
    sample.TimeStampMs = stamp;
    const bool fits = !field.isEmpty();
    if (!fits)
        field = QByteArray::number(stamp).right(13).rightJustified(13, '0');
    const QByteArray frame = "][" + field + " 0255 0128 0005";
    if (fits) {
        sample = decodeFrame(frame);
        if (sample.TimeStampMs != stamp)
            fail("decoded stamp differs", stamp, QString());
    }

    const QString text = frameTimeText(frame, sample, localeFor(style));
    if (text.size() < 4 || text[text.size() - 4] != u'.')
        fail("no milliseconds at the end", stamp, text);
    const QString millis = text.right(3);
    for (const QChar c : millis)
        if (!c.isDigit())
            fail("milliseconds are not three digits", stamp, text);
    if (millis.toInt() != millisOf(stamp))
        fail("milliseconds differ from the stamp", stamp, text);

    // Every stamp a frame can carry lies between 1938 and 2286, where Qt's own millisecond
    // arithmetic is a plain second opinion.
    if (fits && ((style >> 2) & 3) == 0) {
        const QString expected = QDateTime::fromMSecsSinceEpoch(stamp, Qt::UTC)
                                     .toString(QStringLiteral("dd.MM.yyyy HH:mm:ss.zzz"));
        if (text != expected)
            fail("German time text differs from Qt's", stamp, text);
    }
    return 0;
}
