// The measuring filters. fieldloom.Metrics(clip): the field clip unchanged, each field carrying the
// comb of its two possible weaves and its difference to the field two before, over the whole field and
// in its most changed block (FieldMetrics.h).
// fieldloom.FrameComb(clip): a clip of whole frames (the IVTC filter's output) unchanged, each frame
// carrying its own comb by the same rule, its even rows taken as the top field and its odd rows as the
// bottom one. The geometry and thresholds are fixed when a filter is created; a request measures the
// first planes in place, in one pass. The output frame shares the input's planes (copyFrame is
// copy-on-write).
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

constexpr const char* kCreationOutOfMemory = "Metrics: there is not enough memory to create the filter";
constexpr const char* kFrameOutOfMemory = "Metrics: there is not enough memory to measure the field";
constexpr const char* kFrameCombCreationOutOfMemory = "FrameComb: there is not enough memory to create the filter";
constexpr const char* kFrameCombOutOfMemory = "FrameComb: there is not enough memory to measure the frame";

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

// filter: the function's name that starts its messages.
FieldMetrics::SampleKind SampleKindOf(const VSVideoFormat& format, const std::string& filter)
{
    if (format.sampleType == stFloat && format.bitsPerSample == 32)
        return FieldMetrics::SampleKind::Float32;
    if (format.sampleType == stInteger && format.bitsPerSample >= 8 && format.bitsPerSample <= 16)
        return format.bytesPerSample == 1 ? FieldMetrics::SampleKind::Uint8 : FieldMetrics::SampleKind::Uint16;
    throw MetricsError(filter + ": the clip must have 8 to 16-bit integer or 32-bit float samples, not "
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

const VSFrame* MeasureField(const MetricsData& data, int n, VSFrameContext* frameCtx, VSCore* core,
                            const VSAPI* vsapi)
{
    const auto fetch = [&](int position) {
        return position >= 0 && position < data.fieldCount ? vsapi->getFrameFilter(position, data.clip.Get(), frameCtx)
                                                           : nullptr;
    };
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
    const FieldMetrics::FieldMeasures measures = data.meter.Measure({FirstPlane(field.Get(), vsapi), fieldIsTop,
                                                                     weaveWith(previous, n - 1),
                                                                     weaveWith(next, n + 1), planeOf(twoBefore)});

    const double comb[2] = {OrNoMetric(measures.combWithPrevious), OrNoMetric(measures.combWithNext)};
    NewFrameRef output(vsapi->copyFrame(field.Get(), core), vsapi);
    VSMap* props = vsapi->getFramePropertiesRW(output.Get());
    vsapi->mapSetFloatArray(props, Schema::kCombProperty, comb, 2);
    vsapi->mapSetFloat(props, Schema::kDiffProperty, OrNoMetric(measures.diff), maReplace);
    vsapi->mapSetFloat(props, Schema::kLocalDiffProperty, OrNoMetric(measures.localDiff), maReplace);
    return output.Release();
}

// Metrics asks for the field and the three before and after it that it measures against.
void RequestFields(const MetricsData& data, int n, VSFrameContext* frameCtx, const VSAPI* vsapi)
{
    for (int position = n - 2; position <= n + 1; ++position)
        if (position >= 0 && position < data.fieldCount)
            vsapi->requestFrameFilter(position, data.clip.Get(), frameCtx);
}

// A woven frame of height rows is measured as its two fields of height / 2 rows (an odd last row
// belongs to no pair and is left out).
struct FrameCombData {
    FrameCombData(VSNode* frameClip, const VSAPI* vsapi, const FieldMetrics::Meter& frameMeter)
        : clip(frameClip, vsapi), meter(frameMeter)
    {
    }

    NodeRef clip;
    FieldMetrics::Meter meter;
};

const VSFrame* MeasureFrame(const FrameCombData& data, int n, VSFrameContext* frameCtx, VSCore* core,
                            const VSAPI* vsapi)
{
    const FrameRef frame(vsapi->getFrameFilter(n, data.clip.Get(), frameCtx), vsapi);
    const FieldMetrics::PlaneView plane = FirstPlane(frame.Get(), vsapi);
    const double comb = data.meter.Comb({plane.data, 2 * plane.stride}, {plane.data + plane.stride, 2 * plane.stride});
    NewFrameRef output(vsapi->copyFrame(frame.Get(), core), vsapi);
    vsapi->mapSetFloat(vsapi->getFramePropertiesRW(output.Get()), Schema::kFrameCombProperty, comb, maReplace);
    return output.Release();
}

void RequestFrame(const FrameCombData& data, int n, VSFrameContext* frameCtx, const VSAPI* vsapi)
{
    vsapi->requestFrameFilter(n, data.clip.Get(), frameCtx);
}

// What tells the two filters apart where their glue is the same.
struct FilterNames {
    const char* function;
    const char* prefix; // of every message: the function's name and ": "
    const char* creationOutOfMemory;
    const char* frameOutOfMemory;
};
constexpr FilterNames kMetricsNames{Schema::kMetricsFunction, "Metrics: ", kCreationOutOfMemory, kFrameOutOfMemory};
constexpr FilterNames kFrameCombNames{Schema::kFrameCombFunction, "FrameComb: ", kFrameCombCreationOutOfMemory,
                                      kFrameCombOutOfMemory};

// The frame function of a measuring filter: asks for its frames, then measures them, any failure
// becoming the frame's error.
template <typename Data, const FilterNames& names, void (*request)(const Data&, int, VSFrameContext*, const VSAPI*),
          const VSFrame* (*measure)(const Data&, int, VSFrameContext*, VSCore*, const VSAPI*)>
const VSFrame* VS_CC GetMeasuredFrame(int n, int activationReason, void* instanceData, void**,
                                      VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi) noexcept
{
    const auto& data = *static_cast<const Data*>(instanceData);
    if (activationReason == arInitial) {
        request(data, n, frameCtx, vsapi);
        return nullptr;
    }
    if (activationReason != arAllFramesReady)
        return nullptr;
    try {
        return measure(data, n, frameCtx, core, vsapi);
    } catch (const std::exception& e) {
        PluginErrors::SetFrameError(frameCtx, names.prefix, e.what(), names.frameOutOfMemory, vsapi);
    } catch (...) {
        vsapi->setFilterError((std::string(names.prefix) + "unexpected failure").c_str(), frameCtx);
    }
    return nullptr;
}

template <typename Data>
void VS_CC FreeData(void* instanceData, VSCore*, const VSAPI*) noexcept
{
    delete static_cast<Data*>(instanceData);
}

// Creates a measuring filter over the clip argument: makeData(clip, info) makes its instance data,
// refusing a clip it cannot measure by throwing MetricsError.
template <typename Data, typename MakeData>
void CreateMeasuringFilter(const VSMap* in, VSMap* out, VSCore* core, const VSAPI* vsapi, const FilterNames& names,
                           VSFilterGetFrame getFrame, VSRequestPattern pattern, MakeData makeData) noexcept
{
    try {
        int error = peSuccess;
        VSNode* inputClip = vsapi->mapGetNode(in, "clip", 0, &error);
        if (error != peSuccess || !inputClip)
            throw MetricsError(std::string(names.prefix) + "clip is required");
        NodeRef clip(inputClip, vsapi);
        const VSVideoInfo info = *vsapi->getVideoInfo(inputClip);
        if (info.format.colorFamily == cfUndefined || info.width <= 0 || info.height <= 0)
            throw MetricsError(std::string(names.prefix) + "the clip must have a constant format and frame size");
        std::unique_ptr<Data> data = makeData(clip, info);
        const VSFilterDependency dependency{inputClip, pattern};
        // The core owns the instance data from here on and frees it with FreeData.
        vsapi->createVideoFilter(out, names.function, &info, getFrame, FreeData<Data>, fmParallel, &dependency, 1,
                                 data.release(), core);
    } catch (const std::exception& e) {
        PluginErrors::SetCreationError(out, "", e.what(), names.creationOutOfMemory, vsapi);
    } catch (...) {
        vsapi->mapSetError(out, (std::string(names.prefix) + "unexpected failure").c_str());
    }
}

void VS_CC CreateMetrics(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi) noexcept
{
    CreateMeasuringFilter<MetricsData>(
        in, out, core, vsapi, kMetricsNames, GetMeasuredFrame<MetricsData, kMetricsNames, RequestFields, MeasureField>,
        rpGeneral, [&](NodeRef& clip, const VSVideoInfo& info) {
            const FieldMetrics::Meter meter(SampleKindOf(info.format, "Metrics"), info.format.bitsPerSample,
                                            info.width, info.height);
            return std::make_unique<MetricsData>(clip.Release(), vsapi, meter, info.numFrames);
        });
}

void VS_CC CreateFrameComb(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi) noexcept
{
    CreateMeasuringFilter<FrameCombData>(
        in, out, core, vsapi, kFrameCombNames,
        GetMeasuredFrame<FrameCombData, kFrameCombNames, RequestFrame, MeasureFrame>, rpStrictSpatial,
        [&](NodeRef& clip, const VSVideoInfo& info) {
            if (info.height < 2)
                throw MetricsError("FrameComb: the frames must have at least two rows to weave");
            const FieldMetrics::Meter meter(SampleKindOf(info.format, "FrameComb"), info.format.bitsPerSample,
                                            info.width, info.height / 2);
            return std::make_unique<FrameCombData>(clip.Release(), vsapi, meter);
        });
}

} // namespace

void RegisterMetrics(VSPlugin* plugin, const VSPLUGINAPI* vspapi)
{
    vspapi->registerFunction(Schema::kMetricsFunction, "clip:vnode;", "clip:vnode;", CreateMetrics, nullptr, plugin);
    vspapi->registerFunction(Schema::kFrameCombFunction, "clip:vnode;", "clip:vnode;", CreateFrameComb, nullptr,
                             plugin);
}

} // namespace Plugin
