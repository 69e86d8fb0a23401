// The one-field frame kernel against a plain reference of its definition, bit for bit, on every
// sample type, both parities and sizes down to a single row.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "plugin/OneFieldFrame.h"

namespace {

using OneFieldFrame::SampleKind;

struct KernelCase {
    const char* name;
    SampleKind kind;
    int bits;
    int width;
    int fieldRows;
};

const KernelCase kCases[] = {
    {"Uint8", SampleKind::Uint8, 8, 37, 9},         {"Uint8OneRow", SampleKind::Uint8, 8, 5, 1},
    {"Uint8TwoRows", SampleKind::Uint8, 8, 64, 2},  {"Uint10", SampleKind::Uint16, 10, 33, 8},
    {"Uint16", SampleKind::Uint16, 16, 70, 7},      {"Float", SampleKind::Float32, 32, 35, 6},
    {"FloatOneRow", SampleKind::Float32, 32, 3, 1},
    // Rows of several vector steps and a tail, for each kernel: bytes, sums in 16 bits (up to 10 bits),
    // sums in 32 bits (11 bits and more).
    {"Uint8Wide", SampleKind::Uint8, 8, 250, 4},    {"Uint9Wide", SampleKind::Uint16, 9, 100, 5},
    {"Uint10Wide", SampleKind::Uint16, 10, 90, 3},  {"Uint11", SampleKind::Uint16, 11, 45, 4},
};

// The field row, with rows past the edges repeating the edge row.
int Clamped(int row, int rows)
{
    return std::min(std::max(row, 0), rows - 1);
}

template <typename Sample>
Sample ReferenceSample(Sample a, Sample b, Sample c, Sample d, int bits)
{
    if constexpr (std::is_floating_point_v<Sample>) {
        (void)bits;
        return (9.0f * (b + c) - (a + d)) * 0.0625f;
    } else {
        const double weighted = -double(a) + 9.0 * b + 9.0 * c - double(d);
        const double rounded = std::floor((weighted + 8.0) / 16.0);
        return static_cast<Sample>(std::clamp(rounded, 0.0, double((1 << bits) - 1)));
    }
}

// The frame by the definition: a row of the field's parity is its field row, any other the cubic
// of the four field rows around it.
template <typename Sample>
std::vector<Sample> Reference(const std::vector<Sample>& field, int width, int rows, bool top, int bits)
{
    std::vector<Sample> frame(static_cast<size_t>(width) * 2 * rows);
    auto at = [&](int row, int x) { return field[static_cast<size_t>(Clamped(row, rows)) * width + x]; };
    for (int row = 0; row < 2 * rows; ++row) {
        for (int x = 0; x < width; ++x) {
            Sample& out = frame[static_cast<size_t>(row) * width + x];
            if ((row % 2 == 0) == top) {
                out = at(row / 2, x);
            } else {
                const int above = top ? row / 2 : row / 2 - 1; // the field row just above
                out = ReferenceSample<Sample>(at(above - 1, x), at(above, x), at(above + 1, x), at(above + 2, x), bits);
            }
        }
    }
    return frame;
}

template <typename Sample>
void CheckKernel(const KernelCase& c, bool top)
{
    std::mt19937 random(c.width * 131 + c.fieldRows);
    std::vector<Sample> field(static_cast<size_t>(c.width) * c.fieldRows);
    const int maxValue = c.bits == 32 ? 1 : (1 << c.bits) - 1;
    for (size_t i = 0; i < field.size(); ++i) {
        // Extremes next to each other overshoot the range; the clamp must hold them.
        const int pick = static_cast<int>(random() % 4);
        if constexpr (std::is_floating_point_v<Sample>)
            field[i] = pick == 0 ? 0.0f : pick == 1 ? 1.0f : std::uniform_real_distribution<float>(-0.5f, 1.5f)(random);
        else
            field[i] = static_cast<Sample>(pick == 0 ? 0 : pick == 1 ? maxValue : static_cast<int>(random() % (maxValue + 1)));
    }
    // Padded strides on both sides, as a core's frames have.
    const ptrdiff_t fieldStride = static_cast<ptrdiff_t>((c.width + 7) * sizeof(Sample));
    const ptrdiff_t frameStride = static_cast<ptrdiff_t>((c.width + 13) * sizeof(Sample));
    std::vector<uint8_t> fieldBytes(static_cast<size_t>(fieldStride) * c.fieldRows, 0xAB);
    std::vector<uint8_t> frameBytes(static_cast<size_t>(frameStride) * 2 * c.fieldRows, 0xCD);
    for (int row = 0; row < c.fieldRows; ++row)
        std::memcpy(fieldBytes.data() + row * fieldStride, field.data() + static_cast<size_t>(row) * c.width,
                    c.width * sizeof(Sample));
    OneFieldFrame::BuildPlane({c.kind, c.bits, c.width, c.fieldRows, top, fieldBytes.data(), fieldStride,
                               frameBytes.data(), frameStride});
    const std::vector<Sample> expected = Reference(field, c.width, c.fieldRows, top, c.bits);
    for (int row = 0; row < 2 * c.fieldRows; ++row) {
        for (int x = 0; x < c.width; ++x) {
            Sample got;
            std::memcpy(&got, frameBytes.data() + row * frameStride + x * static_cast<ptrdiff_t>(sizeof(Sample)), sizeof got);
            const Sample want = expected[static_cast<size_t>(row) * c.width + x];
            ASSERT_EQ(std::memcmp(&got, &want, sizeof got), 0)
                << c.name << (top ? " top" : " bottom") << " row " << row << " x " << x << ": " << +got << " != " << +want;
        }
        // The padding past the row's samples is not the kernel's to write.
        ASSERT_EQ(frameBytes[static_cast<size_t>(row * frameStride) + c.width * sizeof(Sample)], 0xCD);
    }
}

class OneFieldKernelTest : public testing::TestWithParam<KernelCase> {};

TEST_P(OneFieldKernelTest, MatchesTheReferenceBitForBit)
{
    const KernelCase& c = GetParam();
    for (const bool top : {true, false}) {
        switch (c.kind) {
        case SampleKind::Uint8:
            CheckKernel<uint8_t>(c, top);
            break;
        case SampleKind::Uint16:
            CheckKernel<uint16_t>(c, top);
            break;
        case SampleKind::Float32:
            CheckKernel<float>(c, top);
            break;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Kinds, OneFieldKernelTest, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<KernelCase>& kernelCase) { return std::string(kernelCase.param.name); });

TEST(OneFieldKernel, FlatFieldGivesFlatFrameAndAStepIsCubic)
{
    // A field of rows 0, 0, 160, 160 (8-bit, top): the row across the step is half-way; the rows
    // beside it overshoot by 1/16 of the step, below 0 (clamped) and above 160.
    const uint8_t field[4] = {0, 0, 160, 160};
    uint8_t frame[8] = {};
    OneFieldFrame::BuildPlane({SampleKind::Uint8, 8, 1, 4, true, field, 1, frame, 1});
    const uint8_t expected[8] = {0, 0, 0, 80, 160, 170, 160, 160};
    for (int row = 0; row < 8; ++row)
        EXPECT_EQ(frame[row], expected[row]) << "row " << row;
}

} // namespace
