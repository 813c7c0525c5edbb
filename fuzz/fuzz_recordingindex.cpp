// Arbitrary bytes as a recording's index.
//
// Input: an index file's bytes. The checksum is set to match them first (the first byte of the
// input says whether), so that most inputs reach the checks behind it. An index that is taken
// must write back to the very bytes it was read from, and its levels must be the sums of the
// blocks below; anything else is refused with a reason, never a crash or an allocation beyond
// the input's size.
#include "recording/recordingindex.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <QByteArray>
#include <QCryptographicHash>

using namespace wavelo::recording;

namespace {

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_recordingindex: %s\n", what);
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1)
        return 0;
    QByteArray bytes(reinterpret_cast<const char*>(data) + 1, qsizetype(size - 1));
    if ((data[0] & 1) == 0 && bytes.size() >= IndexChecksumEnd) {
        const QByteArray sum = QCryptographicHash::hash(
            QByteArrayView(bytes).sliced(IndexChecksumEnd), QCryptographicHash::Sha256);
        bytes.replace(IndexChecksumOffset, sum.size(), sum);
    }
    QString why;
    const auto index = parseIndex(bytes, &why);
    if (!index) {
        check(!why.isEmpty(), "refused without a reason");
        return 0;
    }
    check(serializeIndex(*index) == bytes, "an index taken does not write back to its bytes");
    RecordingIndex rebuilt;
    rebuilt.fanOut = index->fanOut;
    if (!index->levels.empty())
        rebuilt.levels.push_back(index->levels.front());
    rebuilt.buildLevels();
    check(rebuilt.levels == index->levels, "a level is not the sum of the one below");
    check(index->rowsEnd <= index->file.size, "rows beyond the file's end");
    return 0;
}
