// Reading the test pattern's code strip back from the workspace's clips (8-bit RGB for display).
#pragma once

#include "minicore/TestPattern.h"
#include "vsabi/VapourSynth4.h"

// (film, top) of the code strip of frame n of an 8-bit RGB clip, at row.
inline TestPattern::Reading ReadCode(const VSAPI& vsapi, VSNode* node, int n, int row)
{
    const VSFrame* frame = vsapi.getFrame(n, node, nullptr, 0);
    if (!frame)
        return {};
    const uint8_t* samples = vsapi.getReadPtr(frame, 0) + row * vsapi.getStride(frame, 0);
    const TestPattern::Reading reading = TestPattern::ReadCodeRow([&](int x) { return samples[x]; });
    vsapi.freeFrame(frame);
    return reading;
}
