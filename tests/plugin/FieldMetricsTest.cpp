// The field measurements on hand-built fields: pictures given as levels 0 to 1 of the full sample
// range, stored at each sample size, so one table checks the rules and their independence of size
// and bit depth.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "plugin/FieldMetrics.h"

namespace {

using FieldMetrics::SampleKind;
// A picture: level 0 to 1 at column x and frame row y, for a frame of the given width and height.
using Picture = std::function<double(int x, int y, int width, int height)>;

struct Format {
    const char* name;
    SampleKind kind;
    int bits;
};

constexpr Format kFormats[] = {
    {"8-bit", SampleKind::Uint8, 8},
    {"10-bit", SampleKind::Uint16, 10},
    {"16-bit", SampleKind::Uint16, 16},
    {"float", SampleKind::Float32, 32},
};

int BytesPerSample(SampleKind kind)
{
    return kind == SampleKind::Uint8 ? 1 : kind == SampleKind::Uint16 ? 2 : 4;
}

// One field of a picture (rows of one parity of the frame), stored with a padded stride as a core
// would, or with the given one.
class FieldBuffer {
public:
    FieldBuffer(const Picture& picture, int parity, int width, int fieldHeight, const Format& format,
                ptrdiff_t stride = 0)
        : m_Stride(stride > 0 ? stride : ((width * BytesPerSample(format.kind)) + 63) / 64 * 64 + 64),
          m_Bytes(static_cast<std::size_t>(m_Stride) * fieldHeight)
    {
        const double range = format.kind == SampleKind::Float32 ? 1.0 : (1 << format.bits) - 1;
        for (int row = 0; row < fieldHeight; ++row) {
            uint8_t* line = m_Bytes.data() + static_cast<std::size_t>(m_Stride) * row;
            for (int x = 0; x < width; ++x) {
                const double level = picture(x, 2 * row + parity, width, 2 * fieldHeight);
                Store(line, x, format.kind, format.kind == SampleKind::Float32 ? level : std::round(level * range));
            }
        }
    }

    FieldMetrics::PlaneView View() const { return {m_Bytes.data(), m_Stride}; }

private:
    static void Store(uint8_t* line, int x, SampleKind kind, double value)
    {
        if (kind == SampleKind::Uint8) {
            line[x] = static_cast<uint8_t>(value);
        } else if (kind == SampleKind::Uint16) {
            const auto sample = static_cast<uint16_t>(value);
            std::memcpy(line + 2 * x, &sample, 2);
        } else {
            const auto sample = static_cast<float>(value);
            std::memcpy(line + 4 * x, &sample, 4);
        }
    }

    ptrdiff_t m_Stride;
    std::vector<uint8_t> m_Bytes;
};

// A still scene: a vertical gradient with a bright bar, as any film frame might show.
double Scene(int x, int y, int width, int height, int barColumn)
{
    const bool onBar = x >= barColumn && x < barColumn + width / 8;
    return onBar ? 0.9 : 0.1 + 0.6 * y / height;
}

const Picture kStill = [](int x, int y, int w, int h) { return Scene(x, y, w, h, w / 4); };
const Picture kBarMoved = [](int x, int y, int w, int h) { return Scene(x, y, w, h, w / 2); };
// The weave of two pictures that differ in the left half only: there every line alternates.
const Picture kLeftHalfLines = [](int x, int y, int w, int) { return x < w / 2 && y % 2 ? 0.8 : 0.2; };
// Lines alternating by less than the comb level: fine texture or noise, not combing.
const Picture kFaintLines = [](int, int y, int, int) { return y % 2 ? 0.52 : 0.5; };
// A horizontal edge: one step, not the up-down-up of a weave.
const Picture kHorizontalEdge = [](int, int y, int, int h) { return y < h / 2 ? 0.1 : 0.9; };
const Picture kFlatDark = [](int, int, int, int) { return 0.25; };
const Picture kFlatBright = [](int, int, int, int) { return 0.75; };

struct CombCase {
    const char* name;
    Picture top;    // the top field is taken from this picture's even rows
    Picture bottom; // the bottom field from this one's odd rows
    double low;     // the comb of the weave lies in [low, high]
    double high;
};

const CombCase kCombCases[] = {
    {"clean weave of a still picture", kStill, kStill, 0, 0},
    {"clean weave across a horizontal edge", kHorizontalEdge, kHorizontalEdge, 0, 0},
    {"faint line texture is not combing", kFaintLines, kFaintLines, 0, 0},
    {"a moving bar combs where it was and where it is", kStill, kBarMoved, 0.2, 0.5},
    {"alternating lines in the left half", kLeftHalfLines, kLeftHalfLines, 0.5, 0.5},
};

struct Size {
    int width;
    int fieldHeight;
};
constexpr Size kSizes[] = {{64, 32}, {256, 72}, {1920, 540}};

// Calls check(format, size, meter) for every sample format and size of the tables.
template <typename Check>
void ForEveryFormatAndSize(Check check)
{
    for (const Format& format : kFormats)
        for (const Size size : kSizes)
            check(format, size, FieldMetrics::Meter(format.kind, format.bits, size.width, size.fieldHeight));
}

TEST(FieldMetricsTest, CombOfWeaveIsTheSameAtEverySizeAndDepth)
{
    for (const CombCase& test : kCombCases)
        ForEveryFormatAndSize([&](const Format& format, Size size, const FieldMetrics::Meter& meter) {
            const FieldBuffer top(test.top, 0, size.width, size.fieldHeight, format);
            const FieldBuffer bottom(test.bottom, 1, size.width, size.fieldHeight, format);
            const double comb = meter.Comb(top.View(), bottom.View());
            EXPECT_GE(comb, test.low) << test.name << ", " << format.name << ", " << size.width;
            EXPECT_LE(comb, test.high) << test.name << ", " << format.name << ", " << size.width;
        });
}

TEST(FieldMetricsTest, TheMovingBarMeasuresAlikeAcrossSizesAndDepths)
{
    std::vector<double> values;
    for (const Format& format : kFormats)
        for (const Size size : {Size{128, 64}, Size{512, 256}}) {
            const FieldBuffer top(kStill, 0, size.width, size.fieldHeight, format);
            const FieldBuffer bottom(kBarMoved, 1, size.width, size.fieldHeight, format);
            values.push_back(FieldMetrics::Meter(format.kind, format.bits, size.width, size.fieldHeight)
                                 .Comb(top.View(), bottom.View()));
        }
    for (const double value : values)
        EXPECT_NEAR(value, values.front(), 0.02);
}

struct DiffCase {
    const char* name;
    Picture a;
    Picture b;
    double low; // the difference lies in [low, high]
    double high;
};

const DiffCase kDiffCases[] = {
    {"a repeated field", kStill, kStill, 0, 0},
    {"a quarter against three quarters of the range", kFlatDark, kFlatBright, 0.495, 0.505},
    {"the same scene with the bar moved", kStill, kBarMoved, 0.05, 0.2},
};

TEST(FieldMetricsTest, DiffOfSameParityFieldsIsTheSameAtEverySizeAndDepth)
{
    for (const DiffCase& test : kDiffCases)
        ForEveryFormatAndSize([&](const Format& format, Size size, const FieldMetrics::Meter& meter) {
            const FieldBuffer a(test.a, 0, size.width, size.fieldHeight, format);
            const FieldBuffer b(test.b, 0, size.width, size.fieldHeight, format);
            const double diff = meter.Diff(a.View(), b.View());
            EXPECT_GE(diff, test.low) << test.name << ", " << format.name << ", " << size.width;
            EXPECT_LE(diff, test.high) << test.name << ", " << format.name << ", " << size.width;
        });
}

// A square of 16 x 16 frame samples (one block of each field), bright on a mid-grey picture, in the
// block of columns 32 to 47 or in the one right of it, below the first band of blocks.
Picture SpriteAt(int left)
{
    return [left](int x, int y, int, int) { return x >= left && x < left + 16 && y >= 16 && y < 32 ? 0.9 : 0.1; };
}

struct LocalDiffCase {
    const char* name;
    Picture a;
    Picture b;
    double diffHigh; // the field's difference is at most this
    double localLow; // its largest block's lies in [localLow, localHigh]
    double localHigh;
};

// A change confined to a few blocks stands out in them however small it is against the picture; one
// spread over the picture measures what the whole field's mean does.
const LocalDiffCase kLocalDiffCases[] = {
    {"a repeated field", kStill, kStill, 0, 0, 0},
    {"a small sprite moved by its width", SpriteAt(32), SpriteAt(48), 0.11, 0.799, 0.801},
    {"faint stripes against a flat picture", [](int x, int, int, int) { return x % 2 ? 0.52 : 0.5; },
     [](int, int, int, int) { return 0.5; }, 0.0105, 0.0095, 0.0105},
    {"a quarter against three quarters of the range", kFlatDark, kFlatBright, 0.505, 0.495, 0.505},
};

TEST(FieldMetricsTest, TheLargestBlockDifferenceSeesASmallChange)
{
    for (const LocalDiffCase& test : kLocalDiffCases)
        ForEveryFormatAndSize([&](const Format& format, Size size, const FieldMetrics::Meter& meter) {
            const FieldBuffer a(test.a, 0, size.width, size.fieldHeight, format);
            const FieldBuffer b(test.b, 0, size.width, size.fieldHeight, format);
            const FieldMetrics::FieldMeasures measures =
                meter.Measure({b.View(), true, std::nullopt, std::nullopt, a.View()});
            const std::string where = std::string(test.name) + ", " + format.name + ", " + std::to_string(size.width);
            ASSERT_TRUE(measures.diff && measures.localDiff) << where;
            EXPECT_LE(*measures.diff, test.diffHigh) << where;
            EXPECT_GE(*measures.localDiff, test.localLow) << where;
            EXPECT_LE(*measures.localDiff, test.localHigh) << where;
        });
}

// A row's differences are added up in parts; black against white is the largest sum a part can have.
TEST(FieldMetricsTest, ARowWiderThanOnePartIsMeasuredWhole)
{
    const Picture black = [](int, int, int, int) { return 0.0; };
    const Picture white = [](int, int, int, int) { return 1.0; };
    constexpr int kWidth = 65536 + 100;
    for (const Format& format : kFormats) {
        const FieldBuffer top(black, 0, kWidth, 2, format);
        const FieldBuffer bottom(white, 1, kWidth, 2, format);
        const FieldMetrics::Meter meter(format.kind, format.bits, kWidth, 2);
        EXPECT_EQ(meter.Diff(top.View(), bottom.View()), 1.0) << format.name;
        EXPECT_EQ(meter.Comb(top.View(), bottom.View()), 1.0) << format.name;
    }
}

// The definitions of FieldMetrics.h taken literally, sample by sample over the woven frame, to check
// the one-pass measurement against.
namespace Reference {

double SampleAt(FieldMetrics::PlaneView plane, SampleKind kind, int x, int row)
{
    const uint8_t* at = plane.data + plane.stride * row + static_cast<ptrdiff_t>(x) * BytesPerSample(kind);
    if (kind == SampleKind::Uint8)
        return *at;
    if (kind == SampleKind::Uint16) {
        uint16_t sample;
        std::memcpy(&sample, at, 2);
        return sample;
    }
    float sample;
    std::memcpy(&sample, at, 4);
    return sample;
}

double FullRange(const Format& format)
{
    return format.kind == SampleKind::Float32 ? 1.0 : (1 << format.bits) - 1;
}

// Whether a - b is more than the comb level; float samples are compared as floats, as they are stored.
bool Exceeds(double a, double b, const Format& format)
{
    const double level = FieldMetrics::kCombLevel * FullRange(format);
    if (format.kind == SampleKind::Float32)
        return static_cast<float>(a) - static_cast<float>(b) > static_cast<float>(level);
    return a - b > level;
}

double Comb(FieldMetrics::PlaneView top, FieldMetrics::PlaneView bottom, int width, int fieldHeight,
            const Format& format)
{
    const auto woven = [&](int x, int row) {
        return SampleAt(row % 2 == 0 ? top : bottom, format.kind, x, row / 2);
    };
    const int measuredRows = 2 * fieldHeight - 2;
    const int blockWidth = std::min(FieldMetrics::kBlockSize, width);
    const int blockHeight = std::min(FieldMetrics::kBlockSize, measuredRows);
    if (blockHeight <= 0)
        return 0;
    const int blocksAcross = width / blockWidth;
    const int bands = measuredRows / blockHeight;
    const int minCombed = std::max(1, static_cast<int>(std::ceil(FieldMetrics::kCombedShareOfBlock * blockWidth
                                                                 * blockHeight)));
    int combedBlocks = 0;
    for (int band = 0; band < bands; ++band)
        for (int block = 0; block < blocksAcross; ++block) {
            int combing = 0;
            for (int row = 1 + band * blockHeight; row < 1 + (band + 1) * blockHeight; ++row)
                for (int x = block * blockWidth; x < (block + 1) * blockWidth; ++x) {
                    const double above = woven(x, row - 1);
                    const double sample = woven(x, row);
                    const double below = woven(x, row + 1);
                    if (Exceeds(sample, std::max(above, below), format) || Exceeds(std::min(above, below), sample, format))
                        ++combing;
                }
            combedBlocks += combing >= minCombed ? 1 : 0;
        }
    return static_cast<double>(combedBlocks) / (blocksAcross * bands);
}

double Diff(FieldMetrics::PlaneView a, FieldMetrics::PlaneView b, int width, int fieldHeight, const Format& format)
{
    double sum = 0;
    for (int row = 0; row < fieldHeight; ++row)
        for (int x = 0; x < width; ++x)
            sum += std::abs(SampleAt(a, format.kind, x, row) - SampleAt(b, format.kind, x, row));
    return sum / (static_cast<double>(width) * fieldHeight * FullRange(format));
}

// The largest mean difference over the blocks of a field: those of the comb's blocks in its rows of
// this field (their width, half their rows), in whole bands from the top; the whole field's mean when
// it has no whole block.
double LocalDiff(FieldMetrics::PlaneView a, FieldMetrics::PlaneView b, int width, int fieldHeight,
                 const Format& format)
{
    const int measuredRows = 2 * fieldHeight - 2;
    const int blockWidth = std::min(FieldMetrics::kBlockSize, width);
    const int blockRows = std::min(FieldMetrics::kBlockSize, measuredRows) / 2;
    if (blockRows <= 0)
        return Diff(a, b, width, fieldHeight, format);
    const int bands = measuredRows / (2 * blockRows);
    double largest = 0;
    for (int band = 0; band < bands; ++band)
        for (int block = 0; block < width / blockWidth; ++block) {
            double sum = 0;
            for (int row = band * blockRows; row < (band + 1) * blockRows; ++row)
                for (int x = block * blockWidth; x < (block + 1) * blockWidth; ++x)
                    sum += std::abs(SampleAt(a, format.kind, x, row) - SampleAt(b, format.kind, x, row));
            largest = std::max(largest, sum / (static_cast<double>(blockWidth) * blockRows * FullRange(format)));
        }
    return largest;
}

} // namespace Reference

// Noise of an amplitude that changes every few columns and rows, around levels near black, mid-grey
// and white, so that differences fall on both sides of the comb level, blocks on both sides of their
// share, and the limits clamp at both ends of the range.
Picture Noise(uint32_t seed)
{
    return [seed](int x, int y, int, int) {
        uint32_t hash = seed * 0x9e3779b9u ^ static_cast<uint32_t>(x) * 0x85ebca6bu ^ static_cast<uint32_t>(y) * 0xc2b2ae35u;
        hash ^= hash >> 15;
        hash *= 0x2c1b3c6du;
        hash ^= hash >> 12;
        const double noise = (hash & 0xffff) / 32767.5 - 1; // -1 to 1
        const double base = ((x / 16 + y / 4) % 3) * 0.48 + 0.02;
        // From never combing (half the comb level) to a sample in twelve.
        const double amplitude = 0.02 + 0.005 * ((x / 16 + 3 * (y / 16) + 3) % 5);
        return std::clamp(base + amplitude * noise, 0.0, 1.0);
    };
}

struct Geometry {
    int width;
    int fieldHeight;
    int extraStrideSamples; // beyond the row; -1: the padded stride a core gives
};

// Widths and heights around the vector widths and the block size, a frame smaller than a block, a field
// of one row, and strides that are not a multiple of the vector width.
constexpr Geometry kGeometries[] = {
    {1, 1, 0},    {3, 2, 1},    {7, 5, -1},   {15, 9, 0},   {16, 9, 3},   {17, 17, -1},
    {33, 8, 5},   {47, 25, 0},  {64, 40, -1}, {130, 37, 7}, {257, 19, 0},
};

// Which neighbours the field has, as at the start and the end of a clip or among fields of one parity.
struct Neighbours {
    const char* name;
    bool previous;
    bool next;
    bool twoBefore;
};

constexpr Neighbours kNeighbourhoods[] = {
    {"all", true, true, true},
    {"no previous", false, true, true},
    {"no next", true, false, false},
    {"no field two before", true, true, false},
    {"no weave", false, false, true},
};

TEST(FieldMetricsTest, OnePassMeasuresAsTheDefinitionsOnAnyGeometryAndDepth)
{
    for (const Format& format : kFormats)
        for (const Geometry geometry : kGeometries)
            for (const bool fieldIsTop : {true, false}) {
                const int width = geometry.width;
                const int height = geometry.fieldHeight;
                const ptrdiff_t stride = geometry.extraStrideSamples < 0
                    ? 0
                    : static_cast<ptrdiff_t>(width + geometry.extraStrideSamples) * BytesPerSample(format.kind);
                const int parity = fieldIsTop ? 0 : 1;
                const FieldBuffer field(Noise(1), parity, width, height, format, stride);
                const FieldBuffer previous(Noise(2), 1 - parity, width, height, format, stride);
                const FieldBuffer next(Noise(3), 1 - parity, width, height, format, stride);
                const FieldBuffer twoBefore(Noise(4), parity, width, height, format, stride);
                const FieldMetrics::Meter meter(format.kind, format.bits, width, height);
                // The weave's top field is the one of parity 0.
                const auto referenceComb = [&](const FieldBuffer& other) {
                    return fieldIsTop ? Reference::Comb(field.View(), other.View(), width, height, format)
                                      : Reference::Comb(other.View(), field.View(), width, height, format);
                };
                const double combWithPrevious = referenceComb(previous);
                const double combWithNext = referenceComb(next);
                const double diff = Reference::Diff(field.View(), twoBefore.View(), width, height, format);
                const double localDiff = Reference::LocalDiff(field.View(), twoBefore.View(), width, height, format);

                for (const Neighbours& neighbours : kNeighbourhoods) {
                    const auto given = [](bool present, const FieldBuffer& buffer) {
                        return present ? std::optional(buffer.View()) : std::nullopt;
                    };
                    const FieldMetrics::FieldMeasures measures = meter.Measure(
                        {field.View(), fieldIsTop, given(neighbours.previous, previous), given(neighbours.next, next),
                         given(neighbours.twoBefore, twoBefore)});
                    const std::string where = std::string(format.name) + ", " + std::to_string(width) + "x"
                        + std::to_string(height) + (fieldIsTop ? ", top" : ", bottom") + ", " + neighbours.name;
                    ASSERT_EQ(measures.combWithPrevious.has_value(), neighbours.previous) << where;
                    ASSERT_EQ(measures.combWithNext.has_value(), neighbours.next) << where;
                    ASSERT_EQ(measures.diff.has_value(), neighbours.twoBefore) << where;
                    ASSERT_EQ(measures.localDiff.has_value(), neighbours.twoBefore) << where;
                    if (neighbours.previous) {
                        EXPECT_EQ(*measures.combWithPrevious, combWithPrevious) << where;
                    }
                    if (neighbours.next) {
                        EXPECT_EQ(*measures.combWithNext, combWithNext) << where;
                    }
                    // Float differences are added up in float, column by column through a band of blocks.
                    if (neighbours.twoBefore && format.kind == SampleKind::Float32) {
                        EXPECT_NEAR(*measures.diff, diff, 1e-6 * diff) << where;
                        EXPECT_NEAR(*measures.localDiff, localDiff, 1e-6 * localDiff) << where;
                    } else if (neighbours.twoBefore) {
                        EXPECT_EQ(*measures.diff, diff) << where;
                        EXPECT_EQ(*measures.localDiff, localDiff) << where;
                    }
                }
            }
}

} // namespace
