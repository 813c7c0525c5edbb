#include "device/frame.h"
#include "device/framestream.h"

#include <benchmark/benchmark.h>
#include <cstring>

using namespace wavelo::device;

namespace {

const QByteArray Frame = "][1700000000123 0255 0128 0005";

void BM_DecodeFrame(benchmark::State& state) {
    for (auto _ : state) {
        const DeviceSample s = decodeFrame(Frame);
        benchmark::DoNotOptimize(s);
    }
}
BENCHMARK(BM_DecodeFrame);

// The floor: copying a frame's 30 bytes and nothing else.
void BM_Memcpy30(benchmark::State& state) {
    char dst[30];
    for (auto _ : state) {
        std::memcpy(dst, Frame.constData(), sizeof dst);
        benchmark::DoNotOptimize(dst);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_Memcpy30);

QByteArray framesRead() {
    QByteArray read;
    while (read.size() + Frame.size() <= 1024)
        read += Frame;
    return read + Frame.left(1024 - read.size());
}

void feedReads(benchmark::State& state, const QByteArray& read) {
    FrameStream stream;
    qint64 frames = 0;
    for (auto _ : state) {
        frames += stream.feed(read).size();
        stream.clear();
    }
    state.SetBytesProcessed(state.iterations() * read.size());
    state.counters["frames/read"] = benchmark::Counter(double(frames) / double(state.iterations()));
}

// A full 1024-byte read: 34 frames and the start of the next one.
void BM_FrameStream1024Frames(benchmark::State& state) {
    feedReads(state, framesRead());
}
BENCHMARK(BM_FrameStream1024Frames);

// 1024 bytes of noise rich in "]" and "[", none of them a frame.
void BM_FrameStream1024Noise(benchmark::State& state) {
    QByteArray noise(1024, '\0');
    for (qsizetype i = 0; i < noise.size(); ++i)
        noise[i] = "][x"[i % 3];
    feedReads(state, noise);
}
BENCHMARK(BM_FrameStream1024Noise);

// The usual case at a short polling interval: one frame per read.
void BM_FrameStreamOneFrame(benchmark::State& state) {
    feedReads(state, Frame);
}
BENCHMARK(BM_FrameStreamOneFrame);

} // namespace

BENCHMARK_MAIN();
