// Display conversion of 8-bit planar RGB into the interleaved RGBA that the images take. Plain values
// only, so that the hot loop is tested and measured without a core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace Video {

// Packs three planes of 8-bit samples (R, G, B) into interleaved RGBA with alpha 255: width × height
// pixels, top row first, rows of width × 4 bytes that start strideRgba bytes apart (at least
// width × 4; a texture's rows may be padded). Each plane has its own stride in bytes, which may be
// larger than the width (padded rows). The output must not overlap the planes; the bytes of the
// output's row padding are left as they are.
void PackPlanarRgbToRgba(const uint8_t* r, ptrdiff_t strideR, const uint8_t* g, ptrdiff_t strideG,
                         const uint8_t* b, ptrdiff_t strideB, int width, int height, uint8_t* rgba,
                         ptrdiff_t strideRgba);

} // namespace Video
