// A frame rebuilt from one field alone, for a frame that has no field to weave with: the field's
// lines are copied to their rows of the frame, and each missing row is interpolated from the four
// field rows around it with the cubic (Catmull-Rom) kernel at the half-way point, weights
// (-1, 9, 9, -1) / 16. Field rows past the top or bottom edge repeat the edge row.
//
// Integer samples: (9 (b + c) - (a + d) + 8) >> 4 (rounded, halves up), clamped to 0 ... 2^bits - 1.
// Float samples: (9 (b + c) - (a + d)) * 0.0625 in single precision in exactly that order, so the
// result is one value on every machine (the library is built without contraction into fused
// multiply-adds). Each plane is treated alike, chroma at its own height. Plain memory in and out,
// so the kernel is checked without a core.
#pragma once

#include <cstddef>
#include <cstdint>

namespace OneFieldFrame {

enum class SampleKind { Uint8, Uint16, Float32 };

// One plane: the field's rows (fieldRows of width samples, fieldStride bytes apart) into the frame's
// 2 × fieldRows rows (frameStride bytes apart). A top field gives the frame's even rows, a bottom
// field its odd rows. bitsPerSample: 8 to 16 for integer samples, 32 for float.
struct PlaneJob {
    SampleKind kind;
    int bitsPerSample;
    int width;
    int fieldRows;
    bool fieldIsTop;
    const uint8_t* field;
    ptrdiff_t fieldStride;
    uint8_t* frame;
    ptrdiff_t frameStride;
};

void BuildPlane(const PlaneJob& job);

} // namespace OneFieldFrame
