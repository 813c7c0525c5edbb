#pragma once

#include <QByteArray>
#include <QLocale>
#include <QString>
#include <QtGlobal>
#include <stdexcept>

namespace wavelo::device {

// One decoded measurement frame. C and D repeat A and B: the device has two analog channels,
// while every channel chooser offers four.
struct DeviceSample {
    qint64 TimeStampMs = 0;
    qint32 CountA = 0;
    qint32 CountB = 0;
    qint32 CountC = 0;
    qint32 CountD = 0;
    qint32 Inputs = 0;

    friend bool operator==(const DeviceSample&, const DeviceSample&) = default;
};

// 255 counts are 5.0 V.
inline constexpr double CountsPerVolt = 51.0;

inline constexpr qsizetype FrameLength = 30;

// A numeric field of a frame that is not a number. The message names the field's text, in the
// words the user sees in the error box.
class FrameFieldError : public std::runtime_error {
public:
    FrameFieldError(const QByteArray& fieldText, const QString& message);

    const QByteArray& fieldText() const { return m_fieldText; }
    const QString& message() const { return m_message; }

private:
    QByteArray m_fieldText;
    QString m_message;
};

// The two halves of cleaning a received text; the console echo sits between them.
QByteArray removeLineFeeds(QByteArray text);
QByteArray removeCarriageReturns(QByteArray text);
QByteArray cleanReceivedText(QByteArray text);

bool isFrame(const QByteArray& text);

// Throws FrameFieldError at the first field that is not a signed decimal number, and
// std::invalid_argument for a text that is not a frame at all.
DeviceSample decodeFrame(const QByteArray& frame);

// Days since 1899-12-30, the fraction being the time of day (UTC).
double epochSecondsToDateTime(qint64 secs);

// The time of a frame as shown to the user: the locale's short date with a four-digit year, its
// long time without a time-zone part, then "." and the frame's own millisecond digits.
QString frameTimeText(const QByteArray& frame, const DeviceSample& sample, const QLocale& locale);

// frameTimeText for a stream of frames: the date and time change once a second, so their text
// is made once a second and only the milliseconds per frame. Same text as frameTimeText.
class FrameTimeTexts {
public:
    QString text(const QByteArray& frame, const DeviceSample& sample, const QLocale& locale);

private:
    qint64 m_second = 0;
    QLocale m_locale;
    // The text of m_second up to and including the ".", empty before the first frame.
    QString m_secondText;
};

} // namespace wavelo::device
