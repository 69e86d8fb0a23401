// The field measurements on hand-built fields: pictures given as levels 0 to 1 of the full sample
// range, stored at each sample size, so one table checks the rules and their independence of size
// and bit depth.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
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

// One field of a picture (rows of one parity of the frame), stored with a padded stride as a core
// would.
class FieldBuffer {
public:
    FieldBuffer(const Picture& picture, int parity, int width, int fieldHeight, const Format& format)
        : m_Stride(((width * BytesPerSample(format.kind)) + 63) / 64 * 64 + 64),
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
    static int BytesPerSample(SampleKind kind) { return kind == SampleKind::Uint8 ? 1 : kind == SampleKind::Uint16 ? 2 : 4; }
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

} // namespace
