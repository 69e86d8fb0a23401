#pragma once

#include <cstddef>
#include <cstdint>

namespace Video {

// Packs three planes of 8-bit samples (R, G, B) into interleaved RGBA with alpha 255: width × height
// pixels, rows of width × 4 bytes with no padding. Each plane has its own stride in bytes.
void PackPlanarRgbToRgba(const uint8_t* r, ptrdiff_t strideR, const uint8_t* g, ptrdiff_t strideG,
                         const uint8_t* b, ptrdiff_t strideB, int width, int height, uint8_t* rgba);

} // namespace Video
