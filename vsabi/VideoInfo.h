// What a clip's video info says about its frames, written once for the tool, the core's filters and
// the IVTC filter plugin (header only, like the interface itself).
#pragma once

#include "vsabi/VapourSynth4.h"

namespace VideoInfo {

// A clip whose frames may differ in format has an undefined colour family.
constexpr bool HasConstantFormat(const VSVideoInfo& vi)
{
    return vi.format.colorFamily != cfUndefined;
}

// A clip whose frames may differ in size has a width and height of 0.
constexpr bool HasConstantSize(const VSVideoInfo& vi)
{
    return vi.width > 0 && vi.height > 0;
}

constexpr bool HasConstantFormatAndSize(const VSVideoInfo& vi)
{
    return HasConstantFormat(vi) && HasConstantSize(vi);
}

} // namespace VideoInfo
