// Plays arbitrary request and answer events through the link health and checks its figures.
//
// Input: a stream of events, each an op byte and its operands:
//  - op % 4 == 0: a request is sent, after a pause of the next byte times 50 us;
//  - op % 4 == 1: an answer comes, after a pause of the next byte times 50 us, with a stamp: for
//    an even op the last stamp moved by the next two bytes (a signed step in ms), for an odd one
//    any stamp the 13-character field can hold (the next six bytes), or none (a bad frame);
//  - op % 4 == 2: the figures are read;
//  - op % 4 == 3: the polling interval is set (0 to 5000 ms from the next two bytes), or for an
//    odd op the link is reset.
//
// Every request is answered, left unanswered or still waiting, so answers and unanswered never
// pass the requests; times only go forward, so no round trip is negative; rates are finite.
#include "device/linkhealth.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

using namespace wavelo::device;

namespace {

constexpr qint64 MinStamp = -999'999'999'999;
constexpr qint64 MaxStamp = 9'999'999'999'999;

void check(bool ok, const char* what) {
    if (!ok) {
        fprintf(stderr, "fuzz_linkhealth: %s\n", what);
        abort();
    }
}

struct Reader {
    const uint8_t* data;
    size_t size;
    size_t at = 0;
    bool more() const { return at < size; }
    uint64_t take(int bytes) {
        uint64_t v = 0;
        for (int i = 0; i < bytes; ++i)
            v = (v << 8) | (at < size ? data[at++] : 0);
        return v;
    }
};

void checkFigures(const LinkHealthFigures& f) {
    check(f.answers + f.unanswered <= f.requests, "more answered and unanswered than requests");
    check(f.roundTrips >= 0, "negative count of round trips");
    check(std::isfinite(f.requestsPerSecond) && f.requestsPerSecond >= 0, "request rate");
    check(std::isfinite(f.answersPerSecond) && f.answersPerSecond >= 0, "answer rate");
    if (f.roundTrips > 0) {
        check(f.roundTripMedianMs >= 0 && f.roundTripP99Ms >= f.roundTripMedianMs,
              "round trips out of order");
    }
    check(f.gaps == 0 || f.largestGapMs > 0, "a gap without a size");
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    LinkHealth health;
    qint64 now = 1'000'000'000;
    health.reset(now);
    qint64 stamp = 1'700'000'000'000;
    Reader in{data, size};
    while (in.more()) {
        const uint8_t op = uint8_t(in.take(1));
        switch (op % 4) {
        case 0:
            now += qint64(in.take(1)) * 50'000;
            health.requestSent(now);
            break;
        case 1: {
            now += qint64(in.take(1)) * 50'000;
            if (op % 8 == 1) {
                stamp += qint64(int16_t(in.take(2)));
            } else {
                const uint64_t raw = in.take(6);
                stamp =
                    raw % 3 == 0 ? -1 : MinStamp + qint64(raw % uint64_t(MaxStamp - MinStamp + 1));
            }
            stamp = std::clamp(stamp, qint64(-1), MaxStamp);
            health.frameReceived(now, stamp);
            break;
        }
        case 2:
            checkFigures(health.figures(now));
            break;
        default:
            if (op % 8 == 3)
                health.setPollInterval(int(in.take(2) % 5001));
            else
                health.reset(now);
            break;
        }
    }
    checkFigures(health.figures(now));
    return 0;
}
