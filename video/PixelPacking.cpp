#include "video/PixelPacking.h"

#include <cstring>

namespace Video {

namespace {

// Where each byte of an RGBA pixel lands when the pixel is built as one 32-bit word, so that the
// bytes in memory are R, G, B, A on either byte order.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;
constexpr unsigned kShiftR = kLittleEndian ? 0 : 24;
constexpr unsigned kShiftG = kLittleEndian ? 8 : 16;
constexpr unsigned kShiftB = kLittleEndian ? 16 : 8;
constexpr uint32_t kOpaqueAlpha = kLittleEndian ? 0xFF000000u : 0x000000FFu;

// One row. Whole-word pixels with plain indexing and no aliasing between input and output let the
// compiler turn this into wide loads, byte interleaving and wide stores (the file is built with
// vectorisation on, see CMakeLists.txt).
void PackRow(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b, int width,
             uint8_t* __restrict rgba)
{
    for (int x = 0; x < width; ++x) {
        const uint32_t pixel = uint32_t{r[x]} << kShiftR | uint32_t{g[x]} << kShiftG | uint32_t{b[x]} << kShiftB |
                               kOpaqueAlpha;
        std::memcpy(rgba + 4 * static_cast<size_t>(x), &pixel, sizeof pixel);
    }
}

} // namespace

void PackPlanarRgbToRgba(const uint8_t* r, ptrdiff_t strideR, const uint8_t* g, ptrdiff_t strideG,
                         const uint8_t* b, ptrdiff_t strideB, int width, int height, uint8_t* rgba)
{
    const size_t rowBytes = 4 * static_cast<size_t>(width);
    for (int y = 0; y < height; ++y) {
        PackRow(r, g, b, width, rgba);
        r += strideR;
        g += strideG;
        b += strideB;
        rgba += rowBytes;
    }
}

} // namespace Video
