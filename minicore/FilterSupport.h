// Small helpers shared by the core's built-in filters.
#pragma once

#include <cstring>
#include <string>

#include "minicore/CoreInternal.h"
#include "vsabi/VideoInfo.h"

namespace MiniCore {

// Sets the error on out and returns, for the usual early exit of a filter's creation function.
inline void FailCreation(VSMap* out, const std::string& message)
{
    Api()->mapSetError(out, message.c_str());
}

// Reads an optional integer argument; fallback when it is absent.
inline int64_t OptionalInt(const VSMap* in, const char* key, int64_t fallback)
{
    int error = peSuccess;
    const int64_t value = Api()->mapGetInt(in, key, 0, &error);
    return error == peSuccess ? value : fallback;
}

// Writes one sample of a plane row; float formats take the value as it is, integer ones rounded.
inline void StoreSample(uint8_t* row, int x, const VSVideoFormat& format, double value)
{
    if (format.sampleType == stFloat) {
        const float sample = static_cast<float>(value);
        std::memcpy(row + 4 * x, &sample, 4);
        return;
    }
    const double maximum = static_cast<double>((int64_t{1} << format.bitsPerSample) - 1);
    const double clamped = value < 0 ? 0 : value > maximum ? maximum : value;
    const uint32_t sample = static_cast<uint32_t>(clamped + 0.5);
    if (format.bytesPerSample == 1)
        row[x] = static_cast<uint8_t>(sample);
    else if (format.bytesPerSample == 2) {
        const uint16_t wide = static_cast<uint16_t>(sample);
        std::memcpy(row + 2 * x, &wide, 2);
    } else
        std::memcpy(row + 4 * x, &sample, 4);
}

inline double LoadSample(const uint8_t* row, int x, const VSVideoFormat& format)
{
    if (format.sampleType == stFloat) {
        float sample;
        std::memcpy(&sample, row + 4 * x, 4);
        return sample;
    }
    if (format.bytesPerSample == 1)
        return row[x];
    if (format.bytesPerSample == 2) {
        uint16_t sample;
        std::memcpy(&sample, row + 2 * x, 2);
        return sample;
    }
    uint32_t sample;
    std::memcpy(&sample, row + 4 * x, 4);
    return sample;
}

// A filter with one source clip, released with the filter.
struct SingleSourceFilter {
    VSNode* source = nullptr;
    VSVideoInfo vi{};
};

// The activation pattern of a filter that makes each frame from one frame of its source: asks for
// sourceFrame on arInitial and gives null; once it is ready gives it (a reference the caller frees);
// null on any other activation.
inline const VSFrame* SourceFrameWhenReady(int sourceFrame, int activationReason, VSNode* source,
                                           VSFrameContext* frameCtx, const VSAPI* vsapi)
{
    if (activationReason == arInitial) {
        vsapi->requestFrameFilter(sourceFrame, source, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady)
        return nullptr;
    return vsapi->getFrameFilter(sourceFrame, source, frameCtx);
}

template <class Filter>
void VS_CC FreeSingleSourceFilter(void* instanceData, VSCore*, const VSAPI* vsapi)
{
    Filter* filter = static_cast<Filter*>(instanceData);
    vsapi->freeNode(filter->source);
    delete filter;
}

} // namespace MiniCore
