// The display conversion next to a plain copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "video/PixelPacking.h"

namespace {

// Rows of real frames are padded to a multiple of 64 bytes.
int PaddedStride(int width)
{
    return (width + 63) / 64 * 64;
}

// One field of the given frame size: width × height / 2 pixels.
void BM_PackPlanarRgbToRgba(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1)) / 2;
    const int stride = PaddedStride(width);
    const std::vector<uint8_t> r(static_cast<size_t>(stride) * height, 10);
    const std::vector<uint8_t> g(r.size(), 20);
    const std::vector<uint8_t> b(r.size(), 30);
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(width) * height);
    for (auto _ : state) {
        Video::PackPlanarRgbToRgba(r.data(), stride, g.data(), stride, b.data(), stride, width, height, rgba.data());
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgba.size()));
}

void BM_MemcpySameBytes(benchmark::State& state)
{
    const size_t size = 4 * static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1) / 2);
    const std::vector<uint8_t> source(size, 7);
    std::vector<uint8_t> destination(size);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

BENCHMARK(BM_PackPlanarRgbToRgba)->Args({720, 480})->Args({1920, 1080});
BENCHMARK(BM_MemcpySameBytes)->Args({720, 480})->Args({1920, 1080});

} // namespace

BENCHMARK_MAIN();
