// The one-field frame kernel: copied rows and cubic interpolation of the missing ones, per sample type.
#include "plugin/OneFieldFrame.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

namespace OneFieldFrame {
namespace {

// The missing row between field rows above and above + 1, from the four rows around it. Written as
// one loop over plain arrays so that the compiler vectorises it.
template <typename Sample>
void InterpolateRow(const Sample* __restrict a, const Sample* __restrict b, const Sample* __restrict c,
                    const Sample* __restrict d, Sample* __restrict out, int width, int maxValue)
{
    if constexpr (std::is_floating_point_v<Sample>) {
        (void)maxValue;
        for (int x = 0; x < width; ++x)
            out[x] = (9.0f * (b[x] + c[x]) - (a[x] + d[x])) * 0.0625f;
    } else if constexpr (sizeof(Sample) == 1) {
        // In unsigned 16-bit lanes, twice the samples a step of 32-bit ones: the sum is lifted by 512
        // (a multiple of 16, so the shift takes exactly 32 more) to stay positive, 10 ... 5110.
        (void)maxValue;
        for (int x = 0; x < width; ++x) {
            const auto lifted = static_cast<uint16_t>(9 * static_cast<uint16_t>(b[x] + c[x]) + 8 + 512
                                                      - static_cast<uint16_t>(a[x] + d[x]));
            const auto shifted = static_cast<uint16_t>(lifted >> 4);
            out[x] = static_cast<Sample>((shifted < 32 ? 32 : shifted > 287 ? 287 : shifted) - 32);
        }
    } else {
        for (int x = 0; x < width; ++x) {
            const int value = (9 * (b[x] + c[x]) - (a[x] + d[x]) + 8) >> 4;
            out[x] = static_cast<Sample>(std::clamp(value, 0, maxValue));
        }
    }
}

// The row kernels, each built for AVX2 as well as the baseline; the loader picks one per machine.
// Both compute the same integer and single-precision operations, so the results are the same.
[[gnu::target_clones("avx2", "default")]] void InterpolateRow8(const uint8_t* a, const uint8_t* b, const uint8_t* c,
                                                               const uint8_t* d, uint8_t* out, int width, int maxValue)
{
    InterpolateRow(a, b, c, d, out, width, maxValue);
}

[[gnu::target_clones("avx2", "default")]] void InterpolateRow16(const uint16_t* a, const uint16_t* b,
                                                                const uint16_t* c, const uint16_t* d, uint16_t* out,
                                                                int width, int maxValue)
{
    InterpolateRow(a, b, c, d, out, width, maxValue);
}

[[gnu::target_clones("avx2", "default")]] void InterpolateRowFloat(const float* a, const float* b, const float* c,
                                                                   const float* d, float* out, int width, int maxValue)
{
    InterpolateRow(a, b, c, d, out, width, maxValue);
}

void InterpolateAnyRow(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d, uint8_t* out, int width,
                       int maxValue)
{
    InterpolateRow8(a, b, c, d, out, width, maxValue);
}
void InterpolateAnyRow(const uint16_t* a, const uint16_t* b, const uint16_t* c, const uint16_t* d, uint16_t* out,
                       int width, int maxValue)
{
    InterpolateRow16(a, b, c, d, out, width, maxValue);
}
void InterpolateAnyRow(const float* a, const float* b, const float* c, const float* d, float* out, int width,
                       int maxValue)
{
    InterpolateRowFloat(a, b, c, d, out, width, maxValue);
}

template <typename Sample>
void Build(const PlaneJob& job)
{
    const int rows = job.fieldRows;
    const std::size_t rowBytes = static_cast<std::size_t>(job.width) * sizeof(Sample);
    const int maxValue = job.bitsPerSample >= 32 ? 0 : (1 << job.bitsPerSample) - 1;
    auto fieldRow = [&](int row) {
        return reinterpret_cast<const Sample*>(job.field + std::clamp(row, 0, rows - 1) * job.fieldStride);
    };
    auto frameRow = [&](int row) { return reinterpret_cast<Sample*>(job.frame + row * job.frameStride); };
    const int kept = job.fieldIsTop ? 0 : 1;
    for (int row = 0; row < rows; ++row)
        std::memcpy(frameRow(2 * row + kept), fieldRow(row), rowBytes);
    // Missing frame row 2r + 1 of a top field lies between field rows r and r + 1; missing row 2r of
    // a bottom field between r - 1 and r.
    for (int row = 0; row < rows; ++row) {
        const int above = job.fieldIsTop ? row : row - 1;
        InterpolateAnyRow(fieldRow(above - 1), fieldRow(above), fieldRow(above + 1), fieldRow(above + 2),
                       frameRow(2 * row + 1 - kept), job.width, maxValue);
    }
}

} // namespace

void BuildPlane(const PlaneJob& job)
{
    if (job.fieldRows <= 0 || job.width <= 0)
        return;
    switch (job.kind) {
    case SampleKind::Uint8:
        Build<uint8_t>(job);
        break;
    case SampleKind::Uint16:
        Build<uint16_t>(job);
        break;
    case SampleKind::Float32:
        Build<float>(job);
        break;
    }
}

} // namespace OneFieldFrame
