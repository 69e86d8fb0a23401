#include "video/PixelPacking.h"

#include <cstring>

namespace Video {

namespace {

// The byte order of a 32-bit word, so that the bytes of a pixel built as one word are R, G, B, A in
// memory on either order.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// One row. Each pixel is built from two 16-bit halves (R with G, B with opaque alpha): the vectoriser
// makes them with byte interleaves and joins them with a word interleave, fewer steps than widening
// every sample to 32 bits first. Plain indexing and no aliasing between input and output let it use
// wide loads and stores (the file is built with vectorisation on, see CMakeLists.txt).
void PackRow(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b, int width,
             uint8_t* __restrict rgba)
{
    for (int x = 0; x < width; ++x) {
        const uint16_t rg = static_cast<uint16_t>(kLittleEndian ? r[x] | g[x] << 8 : r[x] << 8 | g[x]);
        const uint16_t ba = static_cast<uint16_t>(kLittleEndian ? b[x] | 0xFF00 : b[x] << 8 | 0xFF);
        const uint32_t pixel = kLittleEndian ? uint32_t{rg} | uint32_t{ba} << 16 : uint32_t{rg} << 16 | uint32_t{ba};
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
