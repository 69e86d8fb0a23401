#include "video/PixelPacking.h"

namespace Video {

void PackPlanarRgbToRgba(const uint8_t* r, ptrdiff_t strideR, const uint8_t* g, ptrdiff_t strideG,
                         const uint8_t* b, ptrdiff_t strideB, int width, int height, uint8_t* rgba)
{
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            *rgba++ = r[x];
            *rgba++ = g[x];
            *rgba++ = b[x];
            *rgba++ = 255;
        }
        r += strideR;
        g += strideG;
        b += strideB;
    }
}

} // namespace Video
