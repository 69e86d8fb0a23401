// The loops run over every sample of every field of a clip; they are written as plain per-column
// loops over a row, with no branch and no index arithmetic inside, so that the vectoriser turns each
// into SIMD code (this file is built at -O3).
#include "plugin/FieldMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <type_traits>
#include <vector>

// The kernels are also built for AVX2 and picked at load time on a processor that has it.
#if defined(__x86_64__) && defined(__GNUC__) && !defined(__clang__)
#define FIELDLOOM_METRICS_CLONES __attribute__((target_clones("avx2", "default")))
#else
#define FIELDLOOM_METRICS_CLONES
#endif

namespace FieldMetrics {

namespace {

template <typename Sample>
const Sample* Row(PlaneView plane, int row)
{
    return reinterpret_cast<const Sample*>(plane.data + plane.stride * row);
}

// Adds 1 to counts[j] for every column j where y[j] is above both x[j] and z[j], or below both, by
// more than threshold. Written with min, max and saturating differences in the sample type itself, so
// that 8-bit samples are processed in 8-bit lanes.
template <typename Sample>
FIELDLOOM_METRICS_CLONES void CountCombedSamples(const Sample* __restrict x, const Sample* __restrict y,
                                                 const Sample* __restrict z, int width, Sample threshold,
                                                 uint8_t* __restrict counts)
{
    for (int j = 0; j < width; ++j) {
        const Sample high = std::max(x[j], z[j]);
        const Sample low = std::min(x[j], z[j]);
        const Sample above = static_cast<Sample>(y[j] - std::min(y[j], high));
        const Sample below = static_cast<Sample>(low - std::min(low, y[j]));
        counts[j] = static_cast<uint8_t>(counts[j] + (std::max(above, below) > threshold));
    }
}

template <typename Sample>
int CombedBlocks(PlaneView top, PlaneView bottom, Sample threshold, int width, int blockWidth, int blockRows,
                 int blocksAcross, int bands, int minCombedPerBlock)
{
    // Woven row r is top row r / 2 when r is even and bottom row r / 2 when it is odd; the measured
    // samples are those of rows 1 to 2 * fieldHeight - 2, which have both neighbours. A band has at
    // most kBlockSize rows, so a column's count fits in a byte.
    std::vector<uint8_t> counts(static_cast<std::size_t>(width));
    std::vector<const Sample*> rows(static_cast<std::size_t>(blockRows) + 2);
    int combed = 0;
    for (int band = 0; band < bands; ++band) {
        const int firstRow = band * blockRows;
        for (int r = 0; r < blockRows + 2; ++r) {
            const int woven = firstRow + r;
            rows[static_cast<std::size_t>(r)] = woven % 2 == 0 ? Row<Sample>(top, woven / 2) : Row<Sample>(bottom, woven / 2);
        }
        std::fill(counts.begin(), counts.end(), uint8_t{0});
        for (int r = 1; r <= blockRows; ++r)
            CountCombedSamples<Sample>(rows[static_cast<std::size_t>(r) - 1], rows[static_cast<std::size_t>(r)],
                                       rows[static_cast<std::size_t>(r) + 1], width, threshold, counts.data());
        for (int block = 0; block < blocksAcross; ++block) {
            const auto first = counts.begin() + block * blockWidth;
            int sum = 0;
            for (auto it = first; it != first + blockWidth; ++it)
                sum += *it;
            combed += sum >= minCombedPerBlock ? 1 : 0;
        }
    }
    return combed;
}

// The sum of |a - b| over the plane; each row's sum is formed in Sum (a form the vectoriser turns into
// sum-of-absolute-differences instructions for integer samples) and added up in double.
template <typename Sample, typename Sum>
FIELDLOOM_METRICS_CLONES double SumOfAbsoluteDifferences(PlaneView a, PlaneView b, int width, int height)
{
    using Difference = std::conditional_t<std::is_integral_v<Sample>, int, float>;
    double total = 0;
    for (int row = 0; row < height; ++row) {
        const Sample* __restrict x = Row<Sample>(a, row);
        const Sample* __restrict y = Row<Sample>(b, row);
        Sum sum = 0;
        for (int j = 0; j < width; ++j)
            sum += static_cast<Sum>(std::abs(static_cast<Difference>(x[j]) - static_cast<Difference>(y[j])));
        total += static_cast<double>(sum);
    }
    return total;
}

} // namespace

Meter::Meter(SampleKind kind, int bitsPerSample, int width, int fieldHeight)
    : m_Kind(kind),
      m_Width(width),
      m_FieldHeight(fieldHeight),
      m_FullRange(kind == SampleKind::Float32 ? 1.0 : static_cast<double>((1 << bitsPerSample) - 1))
{
    const int measuredRows = std::max(0, 2 * fieldHeight - 2);
    m_BlockWidth = std::max(1, std::min(kBlockSize, width));
    m_BlockRows = std::max(1, std::min(kBlockSize, measuredRows));
    m_BlocksAcross = width / m_BlockWidth;
    m_Bands = measuredRows / m_BlockRows;
    m_MinCombedPerBlock =
        std::max(1, static_cast<int>(std::ceil(kCombedShareOfBlock * m_BlockWidth * m_BlockRows)));
}

double Meter::Comb(PlaneView top, PlaneView bottom) const
{
    const int blocks = m_BlocksAcross * m_Bands;
    if (blocks == 0)
        return 0;
    // An integer difference d exceeds kCombLevel * range exactly when it exceeds the floor of it.
    const double level = kCombLevel * m_FullRange;
    int combed = 0;
    switch (m_Kind) {
    case SampleKind::Uint8:
        combed = CombedBlocks<uint8_t>(top, bottom, static_cast<uint8_t>(std::floor(level)), m_Width,
                                                m_BlockWidth, m_BlockRows, m_BlocksAcross, m_Bands,
                                                m_MinCombedPerBlock);
        break;
    case SampleKind::Uint16:
        combed = CombedBlocks<uint16_t>(top, bottom, static_cast<uint16_t>(std::floor(level)), m_Width,
                                                 m_BlockWidth, m_BlockRows, m_BlocksAcross, m_Bands,
                                                 m_MinCombedPerBlock);
        break;
    case SampleKind::Float32:
        combed = CombedBlocks<float>(top, bottom, static_cast<float>(level), m_Width, m_BlockWidth,
                                            m_BlockRows, m_BlocksAcross, m_Bands, m_MinCombedPerBlock);
        break;
    }
    return static_cast<double>(combed) / blocks;
}

double Meter::Diff(PlaneView a, PlaneView b) const
{
    const double samples = static_cast<double>(m_Width) * m_FieldHeight;
    if (samples == 0)
        return 0;
    double sum = 0;
    switch (m_Kind) {
    case SampleKind::Uint8:
        sum = SumOfAbsoluteDifferences<uint8_t, uint32_t>(a, b, m_Width, m_FieldHeight);
        break;
    case SampleKind::Uint16:
        sum = SumOfAbsoluteDifferences<uint16_t, uint64_t>(a, b, m_Width, m_FieldHeight);
        break;
    case SampleKind::Float32:
        sum = SumOfAbsoluteDifferences<float, float>(a, b, m_Width, m_FieldHeight);
        break;
    }
    return sum / (samples * m_FullRange);
}

} // namespace FieldMetrics
