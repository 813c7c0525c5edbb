// Arbitrary files through the replay's reading: the rows of a recording and the pieces of a raw
// log.
//
// Input: a file's bytes. Every line is parsed as a recording row; a row that parses must give a
// frame that decodes to the same values. Then the bytes are written to a file, once as they are
// and once behind a recording's mark and header, and read with the replay's reader and its
// frame-by-frame reader to the end: every piece stays within the reader's bound, every frame
// served is a frame, and the reading ends.
#include "device/frame.h"
#include "recording/recordingformat.h"
#include "recording/replayreader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QCoreApplication>
#include <QDir>
#include <QFile>

using namespace wavelo::device;
using namespace wavelo::recording;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_recording: %s\n", what);
        abort();
    }
}

const QString& scratchPath() {
    static const QString path = QDir::temp().filePath(
        QStringLiteral("fuzz_recording-%1.csv").arg(QCoreApplication::applicationPid()));
    return path;
}

void checkRows(const QByteArray& bytes) {
    for (const QByteArray& line : bytes.split('\n')) {
        QByteArrayView row(line);
        if (!row.isEmpty() && row.back() == '\r')
            row.chop(1);
        const auto frame = parseRecordingRow(row);
        if (!frame)
            continue;
        const QByteArray text = frameText(*frame);
        check(isFrame(text), "a parsed row gives no frame");
        const DeviceSample s = decodeFrame(text);
        check(s.TimeStampMs == frame->TimeStampMs && s.CountA == frame->CountA &&
                  s.CountB == frame->CountB && s.Inputs == frame->Inputs,
              "a parsed row's frame decodes to other values");
    }
}

void readAll(const QByteArray& file) {
    {
        QFile out(scratchPath());
        check(out.open(QIODevice::WriteOnly | QIODevice::Truncate) &&
                  out.write(file) == file.size(),
              "scratch file not written");
    }
    {
        ReplayReader reader(scratchPath());
        ReplayPiece piece;
        qint64 pieces = 0;
        while (reader.next(piece)) {
            check(++pieces <= file.size() + 1, "more pieces than bytes");
            check(piece.frames >= 0, "a negative frame count");
            if (reader.kind() == ReplayReader::Kind::RawLog)
                check(piece.bytes.size() <= ReplayReader::MaxPiece, "a raw-log piece too long");
        }
        check(reader.brokenRows() >= 0, "a negative count of broken rows");
    }
    ReplayFrames frames(scratchPath());
    qint64 served = 0;
    while (const auto frame = frames.next()) {
        check(frame->size() == FrameLength && isFrame(*frame), "a served frame is no frame");
        check(++served <= file.size() + 1, "more frames than bytes");
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    checkRows(bytes);
    readAll(bytes);
    QByteArray recording(recordingBom.data(), recordingBom.size());
    recording += recordingHeader() + "\r\n" + bytes;
    readAll(recording);
    return 0;
}
