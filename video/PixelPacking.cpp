// Packing planar RGB rows into interleaved RGBA.
#include "video/PixelPacking.h"

#include <cstring>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace Video {

namespace {

// The byte order of a 32-bit word, so that the bytes of a pixel built as one word are R, G, B, A in
// memory on either order.
constexpr bool kLittleEndian = __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__;

// One pixel as one 32-bit word, built from two 16-bit halves (R with G, B with opaque alpha): the
// vectoriser makes them with byte interleaves and joins them with a word interleave, fewer steps than
// widening every sample to 32 bits first.
inline void PackPixel(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b, int x,
                      uint8_t* __restrict rgba)
{
    const uint16_t rg = static_cast<uint16_t>(kLittleEndian ? r[x] | g[x] << 8 : r[x] << 8 | g[x]);
    const uint16_t ba = static_cast<uint16_t>(kLittleEndian ? b[x] | 0xFF00 : b[x] << 8 | 0xFF);
    const uint32_t pixel = kLittleEndian ? uint32_t{rg} | uint32_t{ba} << 16 : uint32_t{rg} << 16 | uint32_t{ba};
    std::memcpy(rgba + 4 * static_cast<size_t>(x), &pixel, sizeof pixel);
}

// One row. Plain indexing and no aliasing between input and output let the compiler use wide loads
// and stores (the file is built with vectorisation on, see CMakeLists.txt). On x86 the bulk of the row
// is written with streaming stores instead: a picture is written once here and read next by the GPU's
// copy, not by this core, so going past the cache saves reading every line of the destination in
// before it is overwritten, which halves the memory traffic of the writes.
void PackRow(const uint8_t* __restrict r, const uint8_t* __restrict g, const uint8_t* __restrict b, int width,
             uint8_t* __restrict rgba)
{
    int x = 0;
#if defined(__SSE2__)
    // Streaming stores need 16-byte aligned addresses: single pixels until the output is aligned.
    for (; x < width && reinterpret_cast<uintptr_t>(rgba + 4 * static_cast<size_t>(x)) % 16 != 0; ++x)
        PackPixel(r, g, b, x, rgba);
    const __m128i opaque = _mm_set1_epi8(static_cast<char>(0xFF));
    for (; x + 16 <= width; x += 16) {
        const __m128i red = _mm_loadu_si128(reinterpret_cast<const __m128i*>(r + x));
        const __m128i green = _mm_loadu_si128(reinterpret_cast<const __m128i*>(g + x));
        const __m128i blue = _mm_loadu_si128(reinterpret_cast<const __m128i*>(b + x));
        const __m128i rgLow = _mm_unpacklo_epi8(red, green);
        const __m128i rgHigh = _mm_unpackhi_epi8(red, green);
        const __m128i baLow = _mm_unpacklo_epi8(blue, opaque);
        const __m128i baHigh = _mm_unpackhi_epi8(blue, opaque);
        auto* out = reinterpret_cast<__m128i*>(rgba + 4 * static_cast<size_t>(x));
        _mm_stream_si128(out, _mm_unpacklo_epi16(rgLow, baLow));
        _mm_stream_si128(out + 1, _mm_unpackhi_epi16(rgLow, baLow));
        _mm_stream_si128(out + 2, _mm_unpacklo_epi16(rgHigh, baHigh));
        _mm_stream_si128(out + 3, _mm_unpackhi_epi16(rgHigh, baHigh));
    }
#endif
    for (; x < width; ++x)
        PackPixel(r, g, b, x, rgba);
}

} // namespace

void PackPlanarRgbToRgba(const uint8_t* r, ptrdiff_t strideR, const uint8_t* g, ptrdiff_t strideG,
                         const uint8_t* b, ptrdiff_t strideB, int width, int height, uint8_t* rgba,
                         ptrdiff_t strideRgba)
{
    for (int y = 0; y < height; ++y) {
        PackRow(r, g, b, width, rgba);
        r += strideR;
        g += strideG;
        b += strideB;
        rgba += strideRgba;
    }
#if defined(__SSE2__)
    // Streaming stores are not ordered with later ones: whoever reads the pixels next (another thread,
    // the GPU's copy) must see them all.
    _mm_sfence();
#endif
}

} // namespace Video
