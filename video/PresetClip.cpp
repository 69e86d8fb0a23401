// Presets run in the script's environment and spliced into their output ranges.
#include "video/PresetClip.h"

#include <utility>

namespace Video {
namespace {

// Runs each preset's Python on a clip inside one script environment and cuts the resulting frames
// into the clip at the preset's ranges. The presets form a chain: the spliced clip of one is the
// input of the next, so their order matters where ranges overlap. Node references are counted by
// hand throughout, and each helper leaves its input clips' references with its caller. The first
// preset that fails ends the chain, and its message travels back through the error string.
constexpr const char* kStdPlugin = "com.vapoursynth.std";
// What the exported script gives every preset besides its clip.
constexpr const char* kPresetNames = "import vapoursynth as vs\ncore = vs.core\n";

// Owns a map for the length of a call.
class MapHolder {
public:
    explicit MapHolder(const VSAPI& vsapi) : m_VSAPI(vsapi), m_Map(vsapi.createMap()) {}
    ~MapHolder() { m_VSAPI.freeMap(m_Map); }
    // A copy would free the same map twice.
    MapHolder(const MapHolder&) = delete;
    MapHolder& operator=(const MapHolder&) = delete;
    VSMap* get() const { return m_Map; }

private:
    const VSAPI& m_VSAPI;
    VSMap* m_Map;
};

// A std function's clip, or null and its error; args is freed.
VSNode* InvokeStd(const VSAPI& vsapi, VSCore* core, const char* function, VSMap* args, std::string& error)
{
    VSPlugin* plugin = vsapi.getPluginByID(kStdPlugin, core);
    if (!plugin) {
        vsapi.freeMap(args);
        error = "the core has no std plugin";
        return nullptr;
    }
    VSMap* result = vsapi.invoke(plugin, function, args);
    vsapi.freeMap(args);
    int failed = peSuccess;
    // The error is checked first, as a failed call has no clip to read. The node comes with a
    // reference of its own, so it outlives the result map freed below.
    VSNode* clip = vsapi.mapGetError(result) ? nullptr : vsapi.mapGetNode(result, "clip", 0, &failed);
    if (!clip)
        error = vsapi.mapGetError(result) ? vsapi.mapGetError(result) : std::string(function) + " gave no clip";
    vsapi.freeMap(result);
    return clip;
}

// Both first and last are included, so 10 and 19 give ten frames. The caller keeps its reference
// to clip and owns the one returned.
VSNode* Trim(const VSAPI& vsapi, VSCore* core, VSNode* clip, int first, int last, std::string& error)
{
    VSMap* args = vsapi.createMap();
    vsapi.mapSetNode(args, "clip", clip, maReplace);
    vsapi.mapSetInt(args, "first", first, maReplace);
    vsapi.mapSetInt(args, "last", last, maReplace);
    return InvokeStd(vsapi, core, "Trim", args, error);
}

// The output with the filtered clip's frames in ranges (sorted, disjoint, within the clip); neither
// reference is taken.
VSNode* Splice(const VSAPI& vsapi, VSCore* core, VSNode* output, VSNode* filtered, const Project::RangeSet& ranges,
               std::string& error)
{
    const int frames = vsapi.getVideoInfo(output)->numFrames;
    VSMap* args = vsapi.createMap();
    int start = 0;
    // Once a part has failed, the later calls do nothing, which keeps the first error. The map
    // takes over the reference to each part.
    const auto append = [&](VSNode* from, int first, int last) {
        VSNode* part = error.empty() ? Trim(vsapi, core, from, first, last, error) : nullptr;
        if (part)
            vsapi.mapConsumeNode(args, "clips", part, maAppend);
    };
    // With 100 frames and the ranges 10-19 and 50-99, the parts are output 0-9, filtered 10-19,
    // output 20-49 and filtered 50-99; start is then 100, so no tail follows. Ranges that touch
    // leave no gap to fill, and a range at frame 0 has no part before it.
    for (const Project::InclusiveRange& range : ranges) {
        if (range.first > start)
            append(output, start, range.first - 1);
        append(filtered, range.first, range.last);
        start = range.last + 1;
    }
    if (start < frames)
        append(output, start, frames - 1);
    // Freeing the map also releases the parts gathered so far.
    if (!error.empty()) {
        vsapi.freeMap(args);
        return nullptr;
    }
    return InvokeStd(vsapi, core, "Splice", args, error);
}

// Splice takes frames from both clips by number and joins them into one, so count, size and format
// have to agree. The frame rate is not compared.
bool SameShape(const VSVideoInfo& a, const VSVideoInfo& b)
{
    return a.numFrames == b.numFrames && a.width == b.width && a.height == b.height
        && a.format.colorFamily == b.format.colorFamily && a.format.sampleType == b.format.sampleType
        && a.format.bitsPerSample == b.format.bitsPerSample && a.format.subSamplingW == b.format.subSamplingW
        && a.format.subSamplingH == b.format.subSamplingH;
}

// The clip the preset's Python leaves in `clip`, given clip; null and error when there is none.
VSNode* RunPreset(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, VSScript* script, VSNode* clip,
                  const Project::Preset& preset, std::string& error)
{
    const std::string quoted = "Preset \"" + preset.name + "\"";
    {
        // The block ends the map's life, and with it the map's reference to the clip, before the
        // Python runs.
        MapHolder variables(vsapi);
        vsapi.mapSetNode(variables.get(), "clip", clip, maReplace);
        if (vssapi.setVariables(script, variables.get()) != 0) {
            error = quoted + ": the script's environment does not take the clip";
            return nullptr;
        }
    }
    const std::string file = "preset " + preset.name;
    // Every preset is evaluated in the same environment, so names that one defines are still there
    // for the next; only `clip` is set anew each time.
    if (vssapi.evaluateBuffer(script, preset.python.c_str(), file.c_str()) != 0) {
        const char* text = vssapi.getError(script);
        error = quoted + " failed: " + (text ? text : "no message");
        return nullptr;
    }
    MapHolder result(vsapi);
    int failed = peSuccess;
    // A variable that is missing and one that holds something other than a clip both end as null
    // here. A preset that never assigns `clip` hands back its input, which passes.
    VSNode* filtered = vssapi.getVariable(script, "clip", result.get()) == 0
        ? vsapi.mapGetNode(result.get(), "clip", 0, &failed)
        : nullptr;
    if (!filtered) {
        error = quoted + " leaves no clip in `clip`; a preset ends with its result there";
        return nullptr;
    }
    if (!SameShape(*vsapi.getVideoInfo(filtered), *vsapi.getVideoInfo(clip))) {
        vsapi.freeNode(filtered);
        error = quoted + " changes the clip's frame count, size or format; a preset on ranges must keep them";
        return nullptr;
    }
    return filtered;
}

} // namespace

PresetClip ApplyPresets(const VSAPI& vsapi, const VSSCRIPTAPI& vssapi, VSScript* script, VSNode* clip,
                        const std::vector<Project::Preset>& presets)
{
    PresetClip result{clip, {}};
    bool any = false;
    for (const Project::Preset& preset : presets)
        any = any || !preset.outputFrames.empty();
    // Without a range in use, the clip goes back as it came and the script is not touched.
    if (!any)
        return result;
    const int frames = vsapi.getVideoInfo(clip)->numFrames;
    // All ranges are checked before any Python runs, since Splice relies on them lying within the
    // clip. The count taken once stays right for the whole chain because SameShape refuses a
    // preset that changes it. With several bad ranges, the last one's message remains.
    for (const Project::Preset& preset : presets)
        for (const Project::InclusiveRange& range : preset.outputFrames)
            if (const std::string problem = Project::PresetRangeProblem(range, frames); !problem.empty())
                result.error = "Preset \"" + preset.name + "\": " + problem;
    if (result.error.empty() && vssapi.evaluateBuffer(script, kPresetNames, "preset preview") != 0)
        result.error = std::string("The presets cannot be run: ") + (vssapi.getError(script) ? vssapi.getError(script) : "");
    VSCore* core = vssapi.getCore(script);
    for (const Project::Preset& preset : presets) {
        if (!result.error.empty())
            break;
        if (preset.outputFrames.empty())
            continue;
        // With one preset on 0-9 and the next on 5-14, frames 5-9 come from the second preset
        // working on the first one's result.
        VSNode* filtered = RunPreset(vsapi, vssapi, script, result.clip, preset, result.error);
        if (!filtered)
            break;
        VSNode* spliced = Splice(vsapi, core, result.clip, filtered, preset.outputFrames, result.error);
        vsapi.freeNode(filtered);
        if (!spliced) {
            // Errors from Splice do not name the preset, while those from RunPreset already do.
            result.error = "Preset \"" + preset.name + "\": " + result.error;
            break;
        }
        // The old input is released only now, as both the preset and the splice read from it.
        vsapi.freeNode(result.clip);
        result.clip = spliced;
    }
    // A failure midway also drops the presets already applied, so the caller gets either a clip or
    // an error, not a partial result.
    if (!result.error.empty()) {
        vsapi.freeNode(result.clip);
        result.clip = nullptr;
    }
    return result;
}

} // namespace Video
