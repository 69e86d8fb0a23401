// The one-field frame kernel: copied rows and cubic interpolation of the missing ones, per sample type.
#include "plugin/OneFieldFrame.h"

#include <algorithm>
#include <cstring>
#include <type_traits>

#include <immintrin.h>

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

// The 8-bit row kernel, by function multiversioning: on a machine with AVX2 the one below, else the
// plain loop. Both compute the same integers, so the results are the same.
[[gnu::target("default")]] void InterpolateRow8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                                uint8_t* out, int width, int maxValue)
{
    InterpolateRow(a, b, c, d, out, width, maxValue);
}

// 32 samples a step. Each pair (b, a) and (c, d) is interleaved bytewise and multiplied by the byte
// weights (9, -1) with the adjacent products added (vpmaddubsw): 9b - a and 9c - d as 16-bit lanes,
// -255 ... 2295, never saturating. Their sum plus 8, shifted right arithmetically by 4, is -32 ... 287,
// and the saturating pack to bytes is the clamp to 0 ... 255. Unpacking and packing both work within
// each 128-bit half, so the samples come out in their order.
[[gnu::target("avx2")]] void InterpolateRow8(const uint8_t* a, const uint8_t* b, const uint8_t* c, const uint8_t* d,
                                             uint8_t* out, int width, int maxValue)
{
    const __m256i weights = _mm256_set1_epi16(static_cast<short>(0xFF09)); // bytes 9, -1
    const __m256i rounding = _mm256_set1_epi16(8);
    int x = 0;
    for (; x + 32 <= width; x += 32) {
        const __m256i va = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(a + x));
        const __m256i vb = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(b + x));
        const __m256i vc = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(c + x));
        const __m256i vd = _mm256_loadu_si256(reinterpret_cast<const __m256i*>(d + x));
        const __m256i low = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpacklo_epi8(vb, va), weights),
                                             _mm256_maddubs_epi16(_mm256_unpacklo_epi8(vc, vd), weights));
        const __m256i high = _mm256_add_epi16(_mm256_maddubs_epi16(_mm256_unpackhi_epi8(vb, va), weights),
                                              _mm256_maddubs_epi16(_mm256_unpackhi_epi8(vc, vd), weights));
        const __m256i packed = _mm256_packus_epi16(_mm256_srai_epi16(_mm256_add_epi16(low, rounding), 4),
                                                   _mm256_srai_epi16(_mm256_add_epi16(high, rounding), 4));
        _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + x), packed);
    }
    InterpolateRow(a + x, b + x, c + x, d + x, out + x, width - x, maxValue);
}

// The wider samples' kernels are the plain loop built for AVX2 as well as the baseline; the loader
// picks one per machine.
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
// Samples of at most 10 bits fit the whole sum in signed 16-bit lanes, twice the samples a step of
// 32-bit ones: 9 (b + c) + 8 is at most 18422 and (a + d) at most 2046.
constexpr int kShortSumBits = 10;

[[gnu::target_clones("avx2", "default")]] void InterpolateRowShortSum(const uint16_t* __restrict a,
                                                                      const uint16_t* __restrict b,
                                                                      const uint16_t* __restrict c,
                                                                      const uint16_t* __restrict d,
                                                                      uint16_t* __restrict out, int width, int maxValue)
{
    const auto top = static_cast<int16_t>(maxValue);
    for (int x = 0; x < width; ++x) {
        const auto sum = static_cast<int16_t>(9 * static_cast<int16_t>(b[x] + c[x]) + 8 - static_cast<int16_t>(a[x] + d[x]));
        const auto value = static_cast<int16_t>(sum >> 4);
        out[x] = static_cast<uint16_t>(value < 0 ? 0 : value > top ? top : value);
    }
}

void InterpolateAnyRow(const uint16_t* a, const uint16_t* b, const uint16_t* c, const uint16_t* d, uint16_t* out,
                       int width, int maxValue)
{
    if (maxValue < (1 << kShortSumBits))
        InterpolateRowShortSum(a, b, c, d, out, width, maxValue);
    else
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
    // Missing frame row 2r + 1 of a top field lies between field rows r and r + 1; missing row 2r of
    // a bottom field between r - 1 and r. The field row is copied in the same pass, while it is in the
    // cache for the interpolation.
    for (int row = 0; row < rows; ++row) {
        std::memcpy(frameRow(2 * row + kept), fieldRow(row), rowBytes);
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
