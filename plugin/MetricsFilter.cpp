// fieldloom.Metrics(clip): the field clip unchanged, each field carrying the comb of its two possible
// weaves and its difference to the field two before (FieldMetrics.h). The geometry and thresholds are
// fixed when the filter is created; a request fetches up to four fields and measures their first
// planes in place, in one pass. The output frame shares the input's planes (copyFrame is copy-on-write).
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>

#include "plugin/ErrorText.h"
#include "plugin/FieldMetrics.h"
#include "plugin/MetricsFilter.h"
#include "plugin/VSRef.h"
#include "project/Schema.h"

namespace Plugin {

namespace {

// Both messages are plain literals, so they need no allocation at the moment memory has run out.
constexpr const char* kCreationOutOfMemory = "Metrics: there is not enough memory to create the filter";
constexpr const char* kFrameOutOfMemory = "Metrics: there is not enough memory to measure the field";

// Its text carries the "Metrics: " prefix itself, because CreateMetrics reports it with an empty
// one.
class MetricsError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// Instance data of one filter. Frame requests may run in parallel (fmParallel), so they see it as
// const and must not change it.
struct MetricsData {
    // Takes over the caller's reference to fieldClip; the NodeRef frees it when the data is
    // deleted.
    MetricsData(VSNode* fieldClip, const VSAPI* vsapi, const FieldMetrics::Meter& fieldMeter, int fields)
        : clip(fieldClip, vsapi), meter(fieldMeter), fieldCount(fields)
    {
    }

    NodeRef clip;
    FieldMetrics::Meter meter;
    // Bounds the neighbours that may be requested and fetched.
    int fieldCount;
};

FieldMetrics::SampleKind SampleKindOf(const VSVideoFormat& format)
{
    if (format.sampleType == stFloat && format.bitsPerSample == 32)
        return FieldMetrics::SampleKind::Float32;
    // Storage size, not bit depth, picks the kind: 10-bit samples occupy two bytes and are read as
    // Uint16. 16-bit float matches neither test and is refused.
    if (format.sampleType == stInteger && format.bitsPerSample >= 8 && format.bitsPerSample <= 16)
        return format.bytesPerSample == 1 ? FieldMetrics::SampleKind::Uint8 : FieldMetrics::SampleKind::Uint16;
    throw MetricsError("Metrics: the clip must have 8 to 16-bit integer or 32-bit float samples, not "
                       + std::to_string(format.bitsPerSample) + "-bit "
                       + (format.sampleType == stFloat ? "float" : "integer"));
}

// The view points into the frame without copying, so the frame reference must outlive it.
FieldMetrics::PlaneView FirstPlane(const VSFrame* frame, const VSAPI* vsapi)
{
    return {vsapi->getReadPtr(frame, 0), vsapi->getStride(frame, 0)};
}

// Without a readable _Field property the position decides, even ones being top: field 4 counts as
// top, field 5 as bottom.
bool IsTopField(const VSFrame* field, int position, const VSAPI* vsapi)
{
    // VapourSynth treats a failed map read as fatal when it is given no error pointer, so a
    // missing property needs one.
    int error = peSuccess;
    const int64_t parity = vsapi->mapGetInt(vsapi->getFramePropertiesRO(field), "_Field", 0, &error);
    return error == peSuccess ? parity == 1 : position % 2 == 0;
}

double OrNoMetric(const std::optional<double>& value)
{
    return value ? *value : Schema::kNoMetric;
}

// Runs only once the requested fields are ready. Field n must exist; its neighbours may be missing
// at either end of the clip, and their measures then become kNoMetric.
const VSFrame* MeasureField(const MetricsData& data, int n, VSFrameContext* frameCtx, VSCore* core,
                            const VSAPI* vsapi)
{
    // Must accept the same positions that GetMetricsFrame requests, since a filter may fetch only
    // frames it has asked for.
    const auto fetch = [&](int position) {
        return position >= 0 && position < data.fieldCount ? vsapi->getFrameFilter(position, data.clip.Get(), frameCtx)
                                                           : nullptr;
    };
    // These references stay alive to the end of the function, because the plane views given to the
    // meter point into them.
    const FrameRef twoBefore(fetch(n - 2), vsapi);
    const FrameRef previous(fetch(n - 1), vsapi);
    const FrameRef field(fetch(n), vsapi);
    const FrameRef next(fetch(n + 1), vsapi);

    const bool fieldIsTop = IsTopField(field.Get(), n, vsapi);
    const auto planeOf = [&](const FrameRef& other) {
        return other.Get() ? std::optional(FirstPlane(other.Get(), vsapi)) : std::nullopt;
    };
    // A neighbour of the field's own parity makes no weave with it: its comb is not measured.
    const auto weaveWith = [&](const FrameRef& other, int position) {
        return other.Get() && IsTopField(other.Get(), position, vsapi) != fieldIsTop ? planeOf(other) : std::nullopt;
    };
    // The field two before is passed without a parity test, unlike the two weave partners.
    const FieldMetrics::FieldMeasures measures = data.meter.Measure({FirstPlane(field.Get(), vsapi), fieldIsTop,
                                                                     weaveWith(previous, n - 1),
                                                                     weaveWith(next, n + 1), planeOf(twoBefore)});

    // The order is part of the property's meaning: element 0 is the weave with the previous field,
    // element 1 with the next.
    const double comb[2] = {OrNoMetric(measures.combWithPrevious), OrNoMetric(measures.combWithNext)};
    NewFrameRef output(vsapi->copyFrame(field.Get(), core), vsapi);
    VSMap* props = vsapi->getFramePropertiesRW(output.Get());
    vsapi->mapSetFloatArray(props, Schema::kCombProperty, comb, 2);
    vsapi->mapSetFloat(props, Schema::kDiffProperty, OrNoMetric(measures.diff), maReplace);
    // Ownership passes to the core; without Release the destructor would free the frame being
    // returned.
    return output.Release();
}

// Called first with arInitial to request the input, then again when all of it is ready. Exceptions
// must not reach the core, so failures become a filter error and a null frame.
const VSFrame* VS_CC GetMetricsFrame(int n, int activationReason, void* instanceData, void**,
                                     VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi) noexcept
{
    const auto& data = *static_cast<const MetricsData*>(instanceData);
    if (activationReason == arInitial) {
        // For field 0 only positions 0 and 1 are requested; for the last field there is no n + 1.
        for (int position = n - 2; position <= n + 1; ++position)
            if (position >= 0 && position < data.fieldCount)
                vsapi->requestFrameFilter(position, data.clip.Get(), frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady)
        return nullptr;
    try {
        return MeasureField(data, n, frameCtx, core, vsapi);
    } catch (const std::exception& e) {
        PluginErrors::SetFrameError(frameCtx, "Metrics: ", e.what(), kFrameOutOfMemory, vsapi);
    } catch (...) {
        vsapi->setFilterError("Metrics: unexpected failure", frameCtx);
    }
    return nullptr;
}

// Deleting the data also drops the clip reference it holds.
void VS_CC FreeMetrics(void* instanceData, VSCore*, const VSAPI*) noexcept
{
    delete static_cast<MetricsData*>(instanceData);
}

void VS_CC CreateMetrics(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi) noexcept
{
    try {
        int error = peSuccess;
        VSNode* fieldClip = vsapi->mapGetNode(in, "clip", 0, &error);
        if (error != peSuccess || !fieldClip)
            throw MetricsError("Metrics: clip is required");
        // mapGetNode returned a reference that the caller must free, so it gets an owner before
        // anything below can throw.
        NodeRef clip(fieldClip, vsapi);
        const VSVideoInfo info = *vsapi->getVideoInfo(fieldClip);
        // VapourSynth marks a varying format or size with an undefined colour family or zero
        // dimensions. The meter is built once for the whole clip, so it needs both constant.
        if (info.format.colorFamily == cfUndefined || info.width <= 0 || info.height <= 0)
            throw MetricsError("Metrics: the clip must have a constant format and frame size");
        const FieldMetrics::Meter meter(SampleKindOf(info.format), info.format.bitsPerSample, info.width,
                                        info.height);
        auto data = std::make_unique<MetricsData>(clip.Release(), vsapi, meter, info.numFrames);
        // The raw pointer stays valid because the data now owns the reference. rpGeneral tells the
        // core that output n asks for more than input n.
        const VSFilterDependency dependency{fieldClip, rpGeneral};
        // The core owns the instance data from here on and frees it with FreeMetrics.
        vsapi->createVideoFilter(out, Schema::kMetricsFunction, &info, GetMetricsFrame, FreeMetrics, fmParallel,
                                 &dependency, 1, data.release(), core);
    } catch (const std::exception& e) {
        PluginErrors::SetCreationError(out, "", e.what(), kCreationOutOfMemory, vsapi);
    } catch (...) {
        vsapi->mapSetError(out, "Metrics: unexpected failure");
    }
}

} // namespace

void RegisterMetrics(VSPlugin* plugin, const VSPLUGINAPI* vspapi)
{
    // The argument string declares one required clip, under the name that CreateMetrics looks up.
    vspapi->registerFunction(Schema::kMetricsFunction, "clip:vnode;", "clip:vnode;", CreateMetrics, nullptr, plugin);
}

} // namespace Plugin
