// The display conversion over plain planes: every pixel lands at its place, padding is never read,
// and nothing is written into the output's row padding or past the last row.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "video/PixelPacking.h"

namespace {

struct PackCase {
    const char* name;
    int width;
    int height;
    int paddingR; // bytes after each row of a plane, filled with a value no pixel has
    int paddingG;
    int paddingB;
    int paddingRgba = 0; // bytes after each output row (a texture's row pitch)
};

constexpr uint8_t kPaddingByte = 0xEE;
constexpr uint8_t kGuardByte = 0x5A;

// A plane whose sample at (x, y) depends on the plane, the column and the row, so that a sample taken
// from the wrong place shows.
std::vector<uint8_t> MakePlane(int width, int height, int padding, int plane)
{
    const int stride = width + padding;
    std::vector<uint8_t> samples(static_cast<size_t>(stride) * height, kPaddingByte);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            samples[static_cast<size_t>(y) * stride + x] = static_cast<uint8_t>((x * 3 + y * 29 + plane * 71) % 200);
    return samples;
}

class PixelPackingTest : public ::testing::TestWithParam<PackCase> {};

TEST_P(PixelPackingTest, InterleavesThePlanesRowByRow)
{
    const PackCase& c = GetParam();
    const auto r = MakePlane(c.width, c.height, c.paddingR, 0);
    const auto g = MakePlane(c.width, c.height, c.paddingG, 1);
    const auto b = MakePlane(c.width, c.height, c.paddingB, 2);
    const size_t rowBytes = 4 * static_cast<size_t>(c.width);
    const size_t pitch = rowBytes + static_cast<size_t>(c.paddingRgba);
    const size_t size = pitch * c.height;
    std::vector<uint8_t> rgba(size + 64, kGuardByte);

    Video::PackPlanarRgbToRgba(r.data(), c.width + c.paddingR, g.data(), c.width + c.paddingG, b.data(),
                               c.width + c.paddingB, c.width, c.height, rgba.data(), static_cast<ptrdiff_t>(pitch));

    int wrong = 0;
    for (int y = 0; y < c.height; ++y) {
        for (int x = 0; x < c.width; ++x) {
            const uint8_t* pixel = &rgba[static_cast<size_t>(y) * pitch + 4 * static_cast<size_t>(x)];
            const uint8_t expected[4] = {r[static_cast<size_t>(y) * (c.width + c.paddingR) + x],
                                         g[static_cast<size_t>(y) * (c.width + c.paddingG) + x],
                                         b[static_cast<size_t>(y) * (c.width + c.paddingB) + x], 255};
            for (int channel = 0; channel < 4; ++channel) {
                if (pixel[channel] != expected[channel] && wrong++ < 5)
                    ADD_FAILURE() << "pixel (" << x << ", " << y << ") channel " << channel << ": "
                                  << int(pixel[channel]) << " instead of " << int(expected[channel]);
            }
        }
    }
    EXPECT_EQ(wrong, 0);
    for (size_t i = 0; i < rgba.size(); ++i) {
        if (i >= size || i % pitch >= rowBytes) {
            ASSERT_EQ(rgba[i], kGuardByte) << "written outside the rows' pixels at byte " << i;
        }
    }
}

// Widths around the vector lengths leave every kind of remainder; the padded cases use the strides of
// real frames (rows rounded up to 64 bytes) and planes whose strides differ, and output rows padded as
// a texture's are, also to where rows start off the 16-byte grid of the streaming stores.
INSTANTIATE_TEST_SUITE_P(Shapes, PixelPackingTest,
                         ::testing::Values(PackCase{"OnePixel", 1, 1, 0, 0, 0},
                                           PackCase{"NarrowerThanAVector", 7, 3, 0, 0, 0},
                                           PackCase{"OneMoreThanAVector", 17, 4, 0, 0, 0},
                                           PackCase{"VectorMultiple", 64, 5, 0, 0, 0},
                                           PackCase{"PaddedTo64", 100, 6, 28, 28, 28},
                                           PackCase{"PaddedDifferently", 33, 9, 31, 3, 95},
                                           PackCase{"FieldOf720", 720, 12, 0, 0, 0},
                                           PackCase{"NoRows", 16, 0, 0, 0, 0},
                                           PackCase{"OutputRowsPadded", 100, 5, 28, 28, 28, 112},
                                           PackCase{"OutputRowsOffTheVectorGrid", 37, 6, 0, 0, 0, 4}),
                         [](const ::testing::TestParamInfo<PackCase>& param) { return std::string(param.param.name); });

} // namespace
