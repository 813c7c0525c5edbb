// Arbitrary bytes as recording rows, read the fast way and the plain way.
//
// Input: any bytes. Each line (without its CR), and the whole input as one row, goes through
// parseRecordingRow and through the plain field-by-field reading it replaced
// (bench/plainrowparse.h): both must refuse the same rows and give the same values for the rest.
// The rows are also read from a copy of their own size on the heap, so a read past a row's end
// is caught by the sanitizer.
#include "../bench/plainrowparse.h"
#include "recording/recordingformat.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <QByteArrayView>

using namespace wavelo::recording;

namespace {

void compare(QByteArrayView row) {
    const auto copy = std::make_unique<char[]>(size_t(row.size()) + 1);
    std::memcpy(copy.get(), row.data(), size_t(row.size()));
    const QByteArrayView exact(copy.get(), row.size());
    const auto fast = parseRecordingRow(exact);
    const auto reference = plain::parseRecordingRow(exact);
    if (fast != reference) {
        fprintf(stderr,
                "fuzz_recordingrow: the row \"%.*s\" reads %s the fast way and %s the plain way\n",
                int(row.size()), row.data(), fast ? "as a row" : "as broken",
                reference ? "as a row" : "as broken");
        abort();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const QByteArrayView bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    compare(bytes);
    qsizetype start = 0;
    while (start <= bytes.size()) {
        qsizetype end = bytes.indexOf('\n', start);
        if (end < 0)
            end = bytes.size();
        QByteArrayView line = bytes.sliced(start, end - start);
        if (line.endsWith('\r'))
            line.chop(1);
        compare(line);
        start = end + 1;
    }
    return 0;
}
