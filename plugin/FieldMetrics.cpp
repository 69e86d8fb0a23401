// The loops run over every sample of every field of a clip; they are written as plain per-column
// loops over a row, with no branch and no index arithmetic inside, so that the vectoriser turns each
// into SIMD code (this file is built at -O3). Integer samples are compared in their own type, never
// widened, so 8-bit samples are processed 32 at a time with AVX2; one pass down the rows of a field
// and its neighbours measures both weaves, and the difference of each row is then added up block by
// block while the row is still in the cache.
#include "plugin/FieldMetrics.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// How many samples of one column of a band comb (at most kBlockSize), as wide as a sample, so that
// the counting runs in the samples' own vector lanes.
template <typename Sample>
using Count = std::conditional_t<std::is_integral_v<Sample>, Sample, uint32_t>;

// The sum of the differences of one row of up to kColumnsPerSum samples; the rows' sums are added up in
// double. 32 bits hold 65,536 full-range 16-bit differences; a wider row is measured in parts.
template <typename Sample>
using RowSum = std::conditional_t<std::is_integral_v<Sample>, uint32_t, float>;
constexpr int kColumnsPerSum = 65536;

// What a sample between two vertical neighbours is compared with. Integer samples: it is clean (does
// not comb) when it lies from lowest to lowest + size, the neighbours' range widened by the threshold
// on both sides (clamped to the sample type); one wrapping subtraction tests both ends, since a sample
// below lowest wraps round to more than size. Clamping loses nothing, as no sample lies beyond the
// type's range, and keeps lowest + size from wrapping. Float samples: the neighbours themselves, the
// threshold applied to the differences.
template <typename Sample>
struct CleanRange {
    Sample lowest;
    Sample size;
};
struct NeighbourRange {
    float high;
    float low;
};
template <typename Sample>
using Limits = std::conditional_t<std::is_integral_v<Sample>, CleanRange<Sample>, NeighbourRange>;

// Written with plain comparisons rather than std::min and std::max, whose form the vectoriser does
// not always recognise as the instructions.
template <typename Sample>
Sample Greater(Sample a, Sample b)
{
    return a > b ? a : b;
}

template <typename Sample>
Sample Smaller(Sample a, Sample b)
{
    return a < b ? a : b;
}

// |a - b|, in the form the vectoriser handles best for each sample type: for 8-bit samples the one it
// turns into sum-of-absolute-differences instructions, for 16-bit ones a subtraction in 16-bit lanes
// (widened only to be added up).
template <typename Sample>
RowSum<Sample> AbsoluteDifference(Sample a, Sample b)
{
    if constexpr (std::is_same_v<Sample, uint8_t>)
        return static_cast<RowSum<Sample>>(std::abs(static_cast<int>(a) - static_cast<int>(b)));
    else if constexpr (std::is_integral_v<Sample>)
        return static_cast<Sample>(Greater(a, b) - Smaller(a, b));
    else
        return std::abs(a - b);
}

// The limits for the sample between x (above it) and z (below it).
template <typename Sample>
Limits<Sample> LimitsOf(Sample x, Sample z, Sample threshold)
{
    if constexpr (std::is_integral_v<Sample>) {
        const Sample high = Greater(x, z);
        const Sample low = Smaller(x, z);
        const auto highest = static_cast<Sample>(Smaller<Sample>(high, std::numeric_limits<Sample>::max() - threshold)
                                                 + threshold);
        const auto lowest = static_cast<Sample>(Greater(low, threshold) - threshold);
        return {lowest, static_cast<Sample>(highest - lowest)};
    } else {
        // std::max and std::min: which neighbour they give for a not-a-number sample is part of the
        // measure of a damaged float picture.
        return {std::max(x, z), std::min(x, z)};
    }
}

// 1 when y lies above both its vertical neighbours, or below both, by more than the threshold, else 0.
template <typename Sample>
Count<Sample> Combs(Sample y, Limits<Sample> limits, Sample threshold)
{
    if constexpr (std::is_integral_v<Sample>) {
        return static_cast<Sample>(y - limits.lowest) > limits.size ? 1 : 0;
    } else {
        const float above = y - std::min(y, limits.high);
        const float below = limits.low - std::min(limits.low, y);
        return std::max(above, below) > threshold ? 1 : 0;
    }
}

// The rows of one step down both weaves of a field: rows s and s + 1 of the field (field0, field1)
// and of its previous and next fields (previous0, previous1, next0, next1) make woven rows 2s + 1 and
// 2s + 2 of each weave. In each weave one of the two has a sample of the other field between field0
// and field1 (previousBetween, nextBetween: previous0 or previous1, next0 or next1, by parity), the
// other the field's own sample (fieldBetween: field1 for a top field, field0 for a bottom one) between
// the other field's two rows.
template <typename Sample>
struct StepRows {
    const Sample* field0;
    const Sample* field1;
    const Sample* fieldBetween;
    const Sample* previous0;
    const Sample* previous1;
    const Sample* previousBetween;
    const Sample* next0;
    const Sample* next1;
    const Sample* nextBetween;
};

// Adds the combing samples of one step to the column counts of each weave. The limits between field0
// and field1 serve both weaves.
template <typename Sample>
FIELDLOOM_METRICS_CLONES void MeasureStep(StepRows<Sample> rows, int width, Sample threshold,
                                          Count<Sample>* __restrict previousCounts,
                                          Count<Sample>* __restrict nextCounts)
{
    const Sample* __restrict c0 = rows.field0;
    const Sample* __restrict c1 = rows.field1;
    const Sample* __restrict c = rows.fieldBetween;
    const Sample* __restrict p0 = rows.previous0;
    const Sample* __restrict p1 = rows.previous1;
    const Sample* __restrict p = rows.previousBetween;
    const Sample* __restrict n0 = rows.next0;
    const Sample* __restrict n1 = rows.next1;
    const Sample* __restrict n = rows.nextBetween;
    for (int j = 0; j < width; ++j) {
        const Limits<Sample> betweenFieldRows = LimitsOf(c0[j], c1[j], threshold);
        previousCounts[j] = static_cast<Count<Sample>>(previousCounts[j] + Combs(p[j], betweenFieldRows, threshold)
                                                       + Combs(c[j], LimitsOf(p0[j], p1[j], threshold), threshold));
        nextCounts[j] = static_cast<Count<Sample>>(nextCounts[j] + Combs(n[j], betweenFieldRows, threshold)
                                                   + Combs(c[j], LimitsOf(n0[j], n1[j], threshold), threshold));
    }
}

// The difference of a row alone: below the last whole band of blocks, right of the last whole block,
// and across a field narrower than a block.
template <typename Sample>
FIELDLOOM_METRICS_CLONES RowSum<Sample> RowDifference(const Sample* __restrict a, const Sample* __restrict b,
                                                      int width)
{
    RowSum<Sample> sum = 0;
    for (int j = 0; j < width; ++j)
        sum += AbsoluteDifference(a[j], b[j]);
    return sum;
}

// Whether one sum-of-absolute-differences instruction adds up a block's row (8-bit samples, SSE2,
// which every x86-64 processor has). The vectoriser does not make it of a loop this short, and adding
// the differences up column by column first costs more than the rest of the measures.
template <typename Sample>
constexpr bool kBlockRowInOneInstruction =
#if defined(__SSE2__)
    std::is_same_v<Sample, uint8_t> && kBlockSize == 16;
#else
    false;
#endif

// Adds the differences of one row of blocks kBlockSize wide to each block's sum, a block at a time.
template <typename Sample>
void AddBlockRowDifferences(const Sample* a, const Sample* b, int blocks, RowSum<Sample>* sums)
{
#if defined(__SSE2__)
    if constexpr (kBlockRowInOneInstruction<Sample>)
        for (int block = 0; block < blocks; ++block) {
            const __m128i x = _mm_loadu_si128(reinterpret_cast<const __m128i*>(a + block * kBlockSize));
            const __m128i y = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + block * kBlockSize));
            // Two sums of eight differences, each in the low 16 bits of its half.
            const __m128i halves = _mm_sad_epu8(x, y);
            sums[block] += static_cast<uint32_t>(_mm_cvtsi128_si32(halves) + _mm_extract_epi16(halves, 4));
        }
#endif
}

// Adds the differences of one row to each column's sum.
template <typename Sample>
FIELDLOOM_METRICS_CLONES void AddColumnDifferences(const Sample* __restrict a, const Sample* __restrict b, int width,
                                                   RowSum<Sample>* __restrict sums)
{
    for (int j = 0; j < width; ++j)
        sums[j] += AbsoluteDifference(a[j], b[j]);
}

// The differences of a band of blocks, row by row: each block's sum (a block's kBlockSize / 2 rows
// fit RowSum), and at the band's end their total and the largest. Columns right of the last whole
// block count in the total only.
template <typename Sample>
class BandDifferences {
public:
    BandDifferences(int width, int blocksAcross, int blockWidth)
        : m_Width(width),
          m_BlocksAcross(blocksAcross),
          m_BlockWidth(blockWidth),
          m_ByBlock(kBlockRowInOneInstruction<Sample> && blockWidth == kBlockSize),
          m_Blocks(static_cast<std::size_t>(blocksAcross)),
          m_Columns(m_ByBlock ? 0 : static_cast<std::size_t>(blocksAcross * blockWidth))
    {
    }

    void AddRow(const Sample* a, const Sample* b)
    {
        const int blockColumns = m_BlocksAcross * m_BlockWidth;
        if (m_ByBlock)
            AddBlockRowDifferences(a, b, m_BlocksAcross, m_Blocks.data());
        else
            AddColumnDifferences(a, b, blockColumns, m_Columns.data());
        m_Rest += static_cast<double>(RowDifference(a + blockColumns, b + blockColumns, m_Width - blockColumns));
    }

    // Adds the band's total to sum and keeps the largest block's sum in largest; starts the next band.
    void EndBand(double& sum, double& largest)
    {
        for (int block = 0; block < m_BlocksAcross; ++block) {
            RowSum<Sample>& blockSum = m_Blocks[static_cast<std::size_t>(block)];
            if (!m_ByBlock)
                for (int k = 0; k < m_BlockWidth; ++k)
                    blockSum += m_Columns[static_cast<std::size_t>(block * m_BlockWidth + k)];
            sum += static_cast<double>(blockSum);
            largest = std::max(largest, static_cast<double>(blockSum));
        }
        sum += m_Rest;
        m_Rest = 0;
        std::fill(m_Blocks.begin(), m_Blocks.end(), RowSum<Sample>{0});
        std::fill(m_Columns.begin(), m_Columns.end(), RowSum<Sample>{0});
    }

private:
    int m_Width;
    int m_BlocksAcross;
    int m_BlockWidth;
    bool m_ByBlock;
    std::vector<RowSum<Sample>> m_Blocks;
    std::vector<RowSum<Sample>> m_Columns;
    double m_Rest = 0;
};


// Calls measure(first column, columns) for each part of a row of width samples, kColumnsPerSum at most.
template <typename Measure>
void ForEachPartOfRow(int width, Measure measure)
{
    for (int first = 0; first < width; first += kColumnsPerSum)
        measure(first, std::min(kColumnsPerSum, width - first));
}

// The sum of the lanes of a word of 64 / (8 * sizeof(Count)) counts. A column counts at most
// kBlockSize samples and a block kBlockSize * kBlockSize (256), so no lane overflows as they are
// added, nor a 16-bit lane holding the sum of a block: multiplying by 0x0001000100010001 adds the
// four 16-bit lanes into the top one.
template <typename Count>
uint64_t SumOfLanes(uint64_t word)
{
    static_assert(kBlockSize * kBlockSize <= 0xffff);
    if constexpr (sizeof(Count) == 1)
        word = (word & 0x00ff00ff00ff00ffu) + ((word >> 8) & 0x00ff00ff00ff00ffu);
    if constexpr (sizeof(Count) <= 2)
        return (word * 0x0001000100010001u) >> 48;
    else
        return (word & 0xffffffffu) + (word >> 32);
}

// The blocks of one band whose columns' counts add up to at least minCombedPerBlock. counts holds
// blocksAcross * kBlockSize columns: a block is kBlockSize columns wide, or, in a frame narrower than
// that, the whole width, followed by columns that never comb. The counts of a block are added up a
// word at a time: lane by lane across the block's words, then the lanes of the sum.
template <typename Count>
FIELDLOOM_METRICS_CLONES int CombedBlocksOfBand(const Count* counts, int blocksAcross, int minCombedPerBlock)
{
    constexpr int kWordsPerBlock = kBlockSize * static_cast<int>(sizeof(Count)) / 8;
    static_assert(kWordsPerBlock * 8 == kBlockSize * sizeof(Count));
    int combed = 0;
    for (int block = 0; block < blocksAcross; ++block) {
        uint64_t lanes = 0;
        for (int k = 0; k < kWordsPerBlock; ++k) {
            uint64_t word;
            std::memcpy(&word, counts + static_cast<std::size_t>(block) * kBlockSize + k * (8 / sizeof(Count)), 8);
            lanes += word;
        }
        combed += SumOfLanes<Count>(lanes) >= static_cast<uint64_t>(minCombedPerBlock) ? 1 : 0;
    }
    return combed;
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

template <typename Sample>
FieldMeasures Meter::MeasureSamples(const Neighbourhood& fields, Sample threshold) const
{
    // A missing weave is measured with the other field standing in and its value dropped, so that one
    // loop serves every neighbourhood; only the clip's first and last fields pay for it. Without a
    // field two before, no difference is taken.
    const std::optional<PlaneView> previous = fields.previous ? fields.previous : fields.next;
    const std::optional<PlaneView> next = fields.next ? fields.next : fields.previous;
    const PlaneView twoBefore = fields.twoBefore.value_or(fields.field);
    const int blocks = m_BlocksAcross * m_Bands;
    // Woven row r is top row r / 2 when r is even and bottom row r / 2 when it is odd; a band of blocks
    // is m_BlockRows woven rows (always even), starting at row 1, so it is m_BlockRows / 2 steps.
    const int stepsPerBand = m_BlockRows / 2;
    const bool weaves = previous.has_value() && blocks > 0;

    double sum = 0;
    double largestBlock = 0;
    int combedWithPrevious = 0;
    int combedWithNext = 0;
    int row = 0;
    if (blocks > 0 && (weaves || fields.twoBefore)) {
        const std::size_t countedColumns = static_cast<std::size_t>(std::max(m_Width, kBlockSize));
        std::vector<Count<Sample>> previousCounts(weaves ? countedColumns : 0);
        std::vector<Count<Sample>> nextCounts(weaves ? countedColumns : 0);
        BandDifferences<Sample> differences(m_Width, m_BlocksAcross, m_BlockWidth);
        for (int band = 0; band < m_Bands; ++band) {
            std::fill(previousCounts.begin(), previousCounts.end(), Count<Sample>{0});
            std::fill(nextCounts.begin(), nextCounts.end(), Count<Sample>{0});
            for (int step = 0; step < stepsPerBand; ++step, ++row) {
                if (weaves)
                    ForEachPartOfRow(m_Width, [&](int first, int columns) {
                        const Sample* field0 = Row<Sample>(fields.field, row) + first;
                        const Sample* field1 = Row<Sample>(fields.field, row + 1) + first;
                        const Sample* previous0 = Row<Sample>(*previous, row) + first;
                        const Sample* previous1 = Row<Sample>(*previous, row + 1) + first;
                        const Sample* next0 = Row<Sample>(*next, row) + first;
                        const Sample* next1 = Row<Sample>(*next, row + 1) + first;
                        const StepRows<Sample> rows{field0,
                                                    field1,
                                                    fields.fieldIsTop ? field1 : field0,
                                                    previous0,
                                                    previous1,
                                                    fields.fieldIsTop ? previous0 : previous1,
                                                    next0,
                                                    next1,
                                                    fields.fieldIsTop ? next0 : next1};
                        MeasureStep<Sample>(rows, columns, threshold, previousCounts.data() + first,
                                            nextCounts.data() + first);
                    });
                if (fields.twoBefore)
                    differences.AddRow(Row<Sample>(fields.field, row), Row<Sample>(twoBefore, row));
            }
            if (weaves) {
                combedWithPrevious += CombedBlocksOfBand(previousCounts.data(), m_BlocksAcross, m_MinCombedPerBlock);
                combedWithNext += CombedBlocksOfBand(nextCounts.data(), m_BlocksAcross, m_MinCombedPerBlock);
            }
            differences.EndBand(sum, largestBlock);
        }
    }
    if (fields.twoBefore)
        for (; row < m_FieldHeight; ++row)
            ForEachPartOfRow(m_Width, [&](int first, int columns) {
                sum += static_cast<double>(RowDifference<Sample>(Row<Sample>(fields.field, row) + first,
                                                                 Row<Sample>(twoBefore, row) + first, columns));
            });

    FieldMeasures measures;
    const auto share = [blocks](int combed) { return blocks == 0 ? 0.0 : static_cast<double>(combed) / blocks; };
    if (fields.previous)
        measures.combWithPrevious = share(combedWithPrevious);
    if (fields.next)
        measures.combWithNext = share(combedWithNext);
    if (fields.twoBefore) {
        const double samples = static_cast<double>(m_Width) * m_FieldHeight;
        measures.diff = samples == 0 ? 0.0 : sum / (samples * m_FullRange);
        const double blockSamples = static_cast<double>(m_BlockWidth) * stepsPerBand;
        measures.localDiff = blocks == 0 ? *measures.diff : largestBlock / (blockSamples * m_FullRange);
    }
    return measures;
}

FieldMeasures Meter::Measure(const Neighbourhood& fields) const
{
    // An integer difference d exceeds kCombLevel * range exactly when it exceeds the floor of it.
    const double level = kCombLevel * m_FullRange;
    switch (m_Kind) {
    case SampleKind::Uint8:
        return MeasureSamples<uint8_t>(fields, static_cast<uint8_t>(std::floor(level)));
    case SampleKind::Uint16:
        return MeasureSamples<uint16_t>(fields, static_cast<uint16_t>(std::floor(level)));
    case SampleKind::Float32:
        return MeasureSamples<float>(fields, static_cast<float>(level));
    }
    return {};
}

double Meter::Comb(PlaneView top, PlaneView bottom) const
{
    return *Measure({top, true, std::nullopt, bottom, std::nullopt}).combWithNext;
}

double Meter::Diff(PlaneView a, PlaneView b) const
{
    return *Measure({b, true, std::nullopt, std::nullopt, a}).diff;
}

} // namespace FieldMetrics
