// The built-in "std" plugin: the functions the tool and its tests use, with the real identifiers and
// argument strings (and the real messages where the tool's tests read them).
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "minicore/FilterSupport.h"

namespace MiniCore {

namespace {

// Implements the core's built-in functions for blank, field-separated, trimmed and joined clips
// and for plugin loading, and registers them as one plugin. Each filter's Create function checks
// its arguments, then either reports an error in the output map or hands an instance struct to
// createVideoFilter with its frame and free callbacks. Frame callbacks see that instance as const,
// so the fmParallel filters can serve several frames at once without locking. Filters over a clip
// own a node reference, released on failure or by the free callback. SetFieldBased writes the
// _FieldBased property that SeparateFields reads when no tff is given.
constexpr int kFieldBasedBottomFirst = 1;
constexpr int kFieldBasedTopFirst = 2;

// ---- BlankClip ----

struct BlankClip {
    VSVideoInfo vi{};
    // One value per plane in the format's own sample units, so 0 to 255 for 8-bit integer formats;
    // entries past numPlanes are not used.
    double color[3] = {0, 0, 0};
};

const VSFrame* VS_CC BlankClipGetFrame(int, int activationReason, void* instanceData, void**, VSFrameContext*,
                                       VSCore* core, const VSAPI* vsapi)
{
    // With no source clip there is nothing to request and wait for, so the frame is made in the
    // first call.
    if (activationReason != arInitial)
        return nullptr;
    const BlankClip* blank = static_cast<const BlankClip*>(instanceData);
    VSFrame* frame = vsapi->newVideoFrame(&blank->vi.format, blank->vi.width, blank->vi.height, nullptr, core);
    for (int plane = 0; plane < blank->vi.format.numPlanes; ++plane) {
        uint8_t* row = vsapi->getWritePtr(frame, plane);
        const ptrdiff_t stride = vsapi->getStride(frame, plane);
        const int width = vsapi->getFrameWidth(frame, plane);
        // Rows are stepped by the stride, which may be larger than the row's pixels because of
        // padding; width and height are asked per plane, as subsampled chroma planes are smaller.
        for (int y = 0; y < vsapi->getFrameHeight(frame, plane); ++y, row += stride)
            for (int x = 0; x < width; ++x)
                StoreSample(row, x, blank->vi.format, blank->color[plane]);
    }
    // A frame lasts the inverse of the rate: 24/1 gives a duration of 1/24. A rate of 0/0 means
    // none is known, and the frame then gets no duration properties.
    if (blank->vi.fpsNum > 0) {
        VSMap* props = vsapi->getFramePropertiesRW(frame);
        int64_t num = blank->vi.fpsDen, den = blank->vi.fpsNum;
        ReduceRational(num, den);
        vsapi->mapSetInt(props, "_DurationNum", num, maReplace);
        vsapi->mapSetInt(props, "_DurationDen", den, maReplace);
    }
    return frame;
}

void VS_CC BlankClipFree(void* instanceData, VSCore*, const VSAPI*)
{
    delete static_cast<BlankClip*>(instanceData);
}

void VS_CC BlankClipCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    BlankClip blank;
    VSVideoInfo& vi = blank.vi;
    // Values are settled in three layers: these defaults, then the properties of a given clip,
    // then the explicit arguments, each overriding the one before.
    vi.width = 640;
    vi.height = 480;
    vi.fpsNum = 24;
    vi.fpsDen = 1;
    VideoFormatFromId(vi.format, pfRGB24);
    bool lengthFromClip = false;
    int error = peSuccess;
    // The clip serves only as a template. Its video info is copied before the node is released,
    // and no reference is kept, so the filter has no dependencies.
    if (VSNode* clip = vsapi->mapGetNode(in, "clip", 0, &error)) {
        vi = *vsapi->getVideoInfo(clip);
        vsapi->freeNode(clip);
        lengthFromClip = true;
    }
    vi.width = static_cast<int>(OptionalInt(in, "width", vi.width));
    vi.height = static_cast<int>(OptionalInt(in, "height", vi.height));
    vi.fpsNum = OptionalInt(in, "fpsnum", vi.fpsNum);
    vi.fpsDen = OptionalInt(in, "fpsden", vi.fpsDen);
    if (OptionalInt(in, "varsize", 0) || OptionalInt(in, "varformat", 0))
        return FailCreation(out, "BlankClip: varsize and varformat are not supported by this core");
    // The format in force so far is turned into its id to act as the default, so leaving the
    // argument out keeps the clip's format or RGB24.
    const int64_t formatId = OptionalInt(in, "format", VideoFormatId(vi.format));
    // The range is tested before the cast, since a negative or larger id would otherwise wrap to
    // 32 bits and could match an unrelated format.
    if (formatId < 0 || formatId > UINT32_MAX || !VideoFormatFromId(vi.format, static_cast<uint32_t>(formatId)))
        return FailCreation(out, "BlankClip: invalid format");
    // The width must divide evenly into chroma samples: with subSamplingW 1 it has to be even, so
    // 640 passes and 641 fails. This needs the final format, hence its place after the format is
    // resolved.
    if (vi.width <= 0 || vi.width % (1 << vi.format.subSamplingW) != 0)
        return FailCreation(out, "BlankClip: invalid width");
    if (vi.height <= 0 || vi.height % (1 << vi.format.subSamplingH) != 0)
        return FailCreation(out, "BlankClip: invalid height");
    // Either both parts are zero, meaning no fixed rate, or both are positive; a single zero is
    // refused.
    if (vi.fpsNum < 0 || vi.fpsDen < 0 || (vi.fpsNum == 0) != (vi.fpsDen == 0))
        return FailCreation(out, "BlankClip: invalid fps");
    ReduceRational(vi.fpsNum, vi.fpsDen);
    // Without a clip the default is ten seconds: 24/1 gives 240 frames, 30000/1001 gives 299 after
    // integer division. The test on fpsDen avoids dividing by zero for a 0/0 rate, which falls
    // back to 240.
    const int64_t defaultLength = lengthFromClip ? vi.numFrames : vi.fpsDen > 0 ? vi.fpsNum * 10 / vi.fpsDen : 240;
    const int64_t length = OptionalInt(in, "length", defaultLength);
    if (length <= 0 || length > INT32_MAX)
        return FailCreation(out, "BlankClip: invalid length");
    vi.numFrames = static_cast<int>(length);

    const bool isInteger = vi.format.sampleType == stInteger;
    // Neutral chroma for integer YUV is the middle of the range, 128 at 8 bits and 512 at 10.
    // Float YUV keeps 0, its own neutral value, so the default picture has no tint.
    if (vi.format.colorFamily == cfYUV && isInteger)
        blank.color[1] = blank.color[2] = static_cast<double>(1 << (vi.format.bitsPerSample - 1));
    // A missing key gives a negative count, so the test below covers both absent and empty colours
    // and leaves the defaults in place.
    const int colorCount = vsapi->mapNumElements(in, "color");
    if (colorCount > 0) {
        if (colorCount != vi.format.numPlanes)
            return FailCreation(out, "BlankClip: invalid number of color values specified");
        // The shift is done in 64 bits so that a depth of 32 does not overflow; 8 bits gives 255.
        // Only integer formats are held to this limit, float values are taken as given.
        const double maximum = static_cast<double>((int64_t{1} << vi.format.bitsPerSample) - 1);
        for (int plane = 0; plane < colorCount; ++plane) {
            blank.color[plane] = vsapi->mapGetFloat(in, "color", plane, nullptr);
            if (isInteger && (blank.color[plane] < 0 || blank.color[plane] > maximum))
                return FailCreation(out, "BlankClip: color value out of range");
        }
    }
    // Until here the settings lived on the stack, so the failure returns above had nothing to
    // release. The heap copy lives as long as the filter and is deleted by BlankClipFree.
    vsapi->createVideoFilter(out, "BlankClip", &vi, BlankClipGetFrame, BlankClipFree, fmUnordered, nullptr, 0,
                             new BlankClip(blank), core);
}

// ---- SeparateFields ----

struct SeparateFields : SingleSourceFilter {
    int tff = -1; // -1: from each frame's _FieldBased
    // When false, the fields keep the duration properties of the frame they came from.
    bool modifyDuration = true;
};

const VSFrame* VS_CC SeparateFieldsGetFrame(int n, int activationReason, void* instanceData, void**,
                                            VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi)
{
    const SeparateFields* filter = static_cast<const SeparateFields*>(instanceData);
    // Two output frames come from each source frame: fields 6 and 7 are both taken from frame 3.
    const VSFrame* source = SourceFrameWhenReady(n / 2, activationReason, filter->source, frameCtx, vsapi);
    if (!source)
        return nullptr;
    int topFieldFirst = filter->tff;
    if (topFieldFirst < 0) {
        int error = peSuccess;
        const int64_t fieldBased = vsapi->mapGetInt(vsapi->getFramePropertiesRO(source), "_FieldBased", 0, &error);
        // Only an explicit bottom-first or top-first value will do; a missing property or 0 is an
        // error, because the time order of the two fields would be unknown. The source frame is
        // released before leaving.
        if (error != peSuccess || (fieldBased != kFieldBasedBottomFirst && fieldBased != kFieldBasedTopFirst)) {
            vsapi->freeFrame(source);
            vsapi->setFilterError("SeparateFields: no field order provided", frameCtx);
            return nullptr;
        }
        topFieldFirst = fieldBased == kFieldBasedTopFirst;
    }
    const bool firstField = n % 2 == 0;
    // The earlier field is the top one exactly when the order is top first. For n = 7 with top
    // first, firstField is false, so the bottom field is taken; with bottom first the same n gives
    // the top field.
    const bool topField = firstField == static_cast<bool>(topFieldFirst);
    const VSVideoFormat* format = vsapi->getVideoFrameFormat(source);
    // Passing the source as property source starts the field with the frame's properties, which
    // are adjusted further down.
    VSFrame* field = vsapi->newVideoFrame(format, filter->vi.width, filter->vi.height, source, core);
    for (int plane = 0; plane < format->numPlanes; ++plane) {
        const ptrdiff_t sourceStride = vsapi->getStride(source, plane);
        // The top field is rows 0, 2, 4 and the bottom field rows 1, 3, 5, so the bottom starts
        // one row down and both advance by two source strides.
        const uint8_t* from = vsapi->getReadPtr(source, plane) + (topField ? 0 : sourceStride);
        uint8_t* to = vsapi->getWritePtr(field, plane);
        const ptrdiff_t stride = vsapi->getStride(field, plane);
        // Only the visible pixels are copied, as the source and the new frame may have different
        // strides.
        const size_t rowBytes = static_cast<size_t>(vsapi->getFrameWidth(field, plane)) * format->bytesPerSample;
        for (int y = 0; y < vsapi->getFrameHeight(field, plane); ++y, from += 2 * sourceStride, to += stride)
            std::memcpy(to, from, rowBytes);
    }
    // The format pointer belongs to the source frame, so the release has to come after the last
    // use of both.
    vsapi->freeFrame(source);

    VSMap* props = vsapi->getFramePropertiesRW(field);
    // A single field no longer has a field order, so _FieldBased is replaced by _Field, 1 for top
    // and 0 for bottom.
    vsapi->mapDeleteKey(props, "_FieldBased");
    vsapi->mapSetInt(props, "_Field", topField ? 1 : 0, maReplace);
    int numError = peSuccess, denError = peSuccess;
    int64_t durationNum = vsapi->mapGetInt(props, "_DurationNum", 0, &numError);
    int64_t durationDen = vsapi->mapGetInt(props, "_DurationDen", 0, &denError);
    // Each field lasts half as long as its frame, reached by doubling the denominator: 1001/30000
    // becomes 1001/60000. A frame lacking either property is left as it is.
    if (filter->modifyDuration && numError == peSuccess && denError == peSuccess && durationDen > 0) {
        durationDen *= 2;
        ReduceRational(durationNum, durationDen);
        vsapi->mapSetInt(props, "_DurationNum", durationNum, maReplace);
        vsapi->mapSetInt(props, "_DurationDen", durationDen, maReplace);
    }
    return field;
}

void VS_CC SeparateFieldsCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    auto filter = std::make_unique<SeparateFields>();
    filter->source = vsapi->mapGetNode(in, "clip", 0, nullptr);
    filter->vi = *vsapi->getVideoInfo(filter->source);
    filter->tff = static_cast<int>(OptionalInt(in, "tff", -1));
    filter->modifyDuration = OptionalInt(in, "modify_duration", 1) != 0;
    // A negative tff keeps its meaning of asking each frame, and anything above 1 counts as top
    // first.
    if (filter->tff > 1)
        filter->tff = 1;
    VSVideoInfo& vi = filter->vi;
    // Releases the clip's node before reporting, so every check after this point must leave
    // through it; the unique_ptr then deletes the struct.
    auto fail = [&](const char* message) {
        vsapi->freeNode(filter->source);
        FailCreation(out, message);
    };
    if (!VideoInfo::HasConstantFormatAndSize(vi))
        return fail("SeparateFields: clip must have constant format and dimensions");
    // Each field must still hold whole chroma rows. With subSamplingH 1 the height must be a
    // multiple of 4: 480 splits into 240, while 482 would leave an odd 241.
    if (vi.height % (2 << vi.format.subSamplingH) != 0)
        return fail("SeparateFields: clip height must be divisible by twice the vertical subsampling");
    // Checked before the doubling below, which would otherwise overflow an int.
    if (vi.numFrames > INT32_MAX / 2)
        return fail("SeparateFields: resulting clip is too long");
    vi.numFrames *= 2;
    vi.height /= 2;
    if (vi.fpsNum > 0) {
        vi.fpsNum *= 2;
        ReduceRational(vi.fpsNum, vi.fpsDen);
    }
    const VSFilterDependency dependency{filter->source, rpStrictSpatial};
    // Ownership passes from the unique_ptr to the filter, whose free callback deletes the
    // instance.
    SeparateFields* instance = filter.release();
    vsapi->createVideoFilter(out, "SeparateFields", &instance->vi, SeparateFieldsGetFrame,
                             FreeSingleSourceFilter<SeparateFields>, fmParallel, &dependency, 1, instance, core);
}

// ---- SetFieldBased ----

struct SetFieldBased : SingleSourceFilter {
    // One of 0, 1 or 2, written to every frame; after 0, SeparateFields works only with an
    // explicit tff.
    int value = 0;
};

const VSFrame* VS_CC SetFieldBasedGetFrame(int n, int activationReason, void* instanceData, void**,
                                           VSFrameContext* frameCtx, VSCore* core, const VSAPI* vsapi)
{
    const SetFieldBased* filter = static_cast<const SetFieldBased*>(instanceData);
    const VSFrame* source = SourceFrameWhenReady(n, activationReason, filter->source, frameCtx, vsapi);
    if (!source)
        return nullptr;
    // The source frame is shared and read only, so the property changes go to a copy.
    VSFrame* frame = vsapi->copyFrame(source, core);
    vsapi->freeFrame(source);
    VSMap* props = vsapi->getFramePropertiesRW(frame);
    // A frame marked as a single field cannot also carry a field order, so the older mark goes.
    vsapi->mapDeleteKey(props, "_Field");
    vsapi->mapSetInt(props, "_FieldBased", filter->value, maReplace);
    return frame;
}

void VS_CC SetFieldBasedCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    const int64_t value = vsapi->mapGetInt(in, "value", 0, nullptr);
    // Tested before the clip's node is fetched, so this failure has no reference to release.
    if (value < 0 || value > 2)
        return FailCreation(out, "SetFieldBased: invalid value specified");
    auto* filter = new SetFieldBased;
    filter->source = vsapi->mapGetNode(in, "clip", 0, nullptr);
    filter->vi = *vsapi->getVideoInfo(filter->source);
    filter->value = static_cast<int>(value);
    const VSFilterDependency dependency{filter->source, rpStrictSpatial};
    vsapi->createVideoFilter(out, "SetFieldBased", &filter->vi, SetFieldBasedGetFrame,
                             FreeSingleSourceFilter<SetFieldBased>, fmParallel, &dependency, 1, filter, core);
}

// ---- Trim ----

struct Trim : SingleSourceFilter {
    int first = 0;
};

const VSFrame* VS_CC TrimGetFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext* frameCtx,
                                  VSCore*, const VSAPI* vsapi)
{
    const Trim* filter = static_cast<const Trim*>(instanceData);
    // The source frame is passed on as it is, pixels and properties included. With first = 100,
    // output frame 0 is source frame 100; the range check in TrimCreate keeps the sum inside the
    // clip.
    return SourceFrameWhenReady(filter->first + n, activationReason, filter->source, frameCtx, vsapi);
}

// Frames first to last of the clip, both included (or length frames from first).
void VS_CC TrimCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    VSNode* source = vsapi->mapGetNode(in, "clip", 0, nullptr);
    const VSVideoInfo vi = *vsapi->getVideoInfo(source);
    const int64_t first = OptionalInt(in, "first", 0);
    const bool hasLast = vsapi->mapNumElements(in, "last") > 0;
    const bool hasLength = vsapi->mapNumElements(in, "length") > 0;
    // A length is turned into an inclusive last frame: first 5 with length 10 gives 14. With
    // neither argument, the trim runs to the clip's end.
    const int64_t last = hasLast ? OptionalInt(in, "last", 0)
                                 : hasLength ? first + OptionalInt(in, "length", 0) - 1 : vi.numFrames - 1;
    if (hasLast && hasLength) {
        vsapi->freeNode(source);
        return FailCreation(out, "Trim: both last frame and length specified");
    }
    // A length of 0 makes last one less than first and is refused here too. Passing this check
    // also means that first and the new length fit the int casts below.
    if (first < 0 || last < first || last >= vi.numFrames) {
        vsapi->freeNode(source);
        return FailCreation(out, "Trim: the frames " + std::to_string(first) + " to " + std::to_string(last)
                                     + " are not within the clip's " + std::to_string(vi.numFrames));
    }
    auto* filter = new Trim;
    filter->source = source;
    filter->vi = vi;
    filter->vi.numFrames = static_cast<int>(last - first + 1);
    filter->first = static_cast<int>(first);
    const VSFilterDependency dependency{filter->source, rpGeneral};
    vsapi->createVideoFilter(out, "Trim", &filter->vi, TrimGetFrame, FreeSingleSourceFilter<Trim>, fmParallel,
                             &dependency, 1, filter, core);
}

// ---- Splice ----

struct Splice {
    std::vector<VSNode*> clips;
    std::vector<int> starts; // the first frame of each clip in the output
    VSVideoInfo vi{};
};

const VSFrame* VS_CC SpliceGetFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext* frameCtx,
                                    VSCore*, const VSAPI* vsapi)
{
    const Splice* filter = static_cast<const Splice*>(instanceData);
    // Finds the first start greater than n and steps back one. With starts 0, 100 and 150, frame
    // 100 stops at the third entry and so belongs to the second clip, as its frame 0. Starts begin
    // at 0, so there is an entry to step back to.
    const auto clip = static_cast<std::size_t>(
        std::upper_bound(filter->starts.begin(), filter->starts.end(), n) - filter->starts.begin() - 1);
    return SourceFrameWhenReady(n - filter->starts[clip], activationReason, filter->clips[clip], frameCtx, vsapi);
}

void VS_CC SpliceFree(void* instanceData, VSCore*, const VSAPI* vsapi)
{
    auto* filter = static_cast<Splice*>(instanceData);
    for (VSNode* clip : filter->clips)
        vsapi->freeNode(clip);
    delete filter;
}

// The clips one after another; they must have one format and size (mismatch is not supported).
void VS_CC SpliceCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    auto* filter = new Splice;
    const int count = vsapi->mapNumElements(in, "clips");
    int frames = 0;
    std::string problem;
    for (int i = 0; i < count; ++i) {
        // Each node is stored before its clip is checked, and the loop goes on after a mismatch,
        // so SpliceFree can release all of them on failure.
        filter->clips.push_back(vsapi->mapGetNode(in, "clips", i, nullptr));
        const VSVideoInfo& vi = *vsapi->getVideoInfo(filter->clips.back());
        // The first clip sets the output's properties, including its frame rate, which is not
        // among the things compared.
        if (i == 0)
            filter->vi = vi;
        else if (vi.width != filter->vi.width || vi.height != filter->vi.height
                 || vi.format.colorFamily != filter->vi.format.colorFamily
                 || vi.format.sampleType != filter->vi.format.sampleType
                 || vi.format.bitsPerSample != filter->vi.format.bitsPerSample
                 || vi.format.subSamplingW != filter->vi.format.subSamplingW
                 || vi.format.subSamplingH != filter->vi.format.subSamplingH)
            problem = "Splice: format mismatch";
        // The running total before this clip is added is its first output frame: lengths 100 and
        // 50 give starts 0 and 100.
        filter->starts.push_back(frames);
        frames += vi.numFrames;
    }
    if (problem.empty() && count == 0)
        problem = "Splice: no clips given";
    if (!problem.empty()) {
        SpliceFree(filter, core, vsapi);
        return FailCreation(out, problem);
    }
    filter->vi.numFrames = frames;
    std::vector<VSFilterDependency> dependencies;
    // Output and source frame numbers differ from the second clip on, so the request pattern is
    // declared as general.
    for (VSNode* clip : filter->clips)
        dependencies.push_back({clip, rpGeneral});
    vsapi->createVideoFilter(out, "Splice", &filter->vi, SpliceGetFrame, SpliceFree, fmParallel, dependencies.data(),
                             count, filter, core);
}

// ---- LoadPlugin ----

void VS_CC LoadPluginCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    // Refused rather than ignored, since a caller forcing a namespace or id would then look for
    // the plugin under a name it does not have.
    if (vsapi->mapNumElements(in, "forcens") > 0 || vsapi->mapNumElements(in, "forceid") > 0)
        return FailCreation(out, "LoadPlugin: forcens and forceid are not supported by this core");
    std::string error;
    // Nothing is returned on success; a failed load passes the loader's own message to the caller.
    if (!LoadPluginLibrary(core, vsapi->mapGetData(in, "path", 0, nullptr), error))
        FailCreation(out, error);
}

} // namespace

void RegisterStdPlugin(VSCore* core)
{
    VSPlugin* plugin = NewPlugin(core, "");
    const VSPLUGINAPI* api = PluginApi();
    api->configPlugin("com.vapoursynth.std", "std", "VapourSynth Core Functions", VS_MAKE_VERSION(1, 0),
                      VAPOURSYNTH_API_VERSION, 0, plugin);
    // The names in these strings are the keys the Create functions read. Arguments without opt are
    // fetched there with a null error pointer, so making one optional also means handling its
    // absence in that function.
    api->registerFunction("BlankClip",
                          "clip:vnode:opt;width:int:opt;height:int:opt;format:int:opt;length:int:opt;"
                          "fpsnum:int:opt;fpsden:int:opt;color:float[]:opt;keep:int:opt;varsize:int:opt;"
                          "varformat:int:opt;",
                          "clip:vnode;", BlankClipCreate, nullptr, plugin);
    api->registerFunction("SeparateFields", "clip:vnode;tff:int:opt;modify_duration:int:opt;", "clip:vnode;",
                          SeparateFieldsCreate, nullptr, plugin);
    api->registerFunction("SetFieldBased", "clip:vnode;value:int;", "clip:vnode;", SetFieldBasedCreate, nullptr,
                          plugin);
    api->registerFunction("Trim", "clip:vnode;first:int:opt;last:int:opt;length:int:opt;", "clip:vnode;", TrimCreate,
                          nullptr, plugin);
    api->registerFunction("Splice", "clips:vnode[];mismatch:int:opt;", "clip:vnode;", SpliceCreate, nullptr, plugin);
    api->registerFunction("LoadPlugin", "path:data;altsearchpath:int:opt;forcens:data:opt;forceid:data:opt;", "",
                          LoadPluginCreate, nullptr, plugin);
    // Cleared only once all functions are registered.
    plugin->loading = false;
}

} // namespace MiniCore
