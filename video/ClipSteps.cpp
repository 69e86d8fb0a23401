// The script's evaluation and the filter steps that make the field clip, its display form and the
// output clip, each over the API tables alone.
#include "video/ClipSteps.h"

#include <climits>
#include <exception>

#include "diagnostics/Diagnostics.h"
#include "project/FieldOrder.h"
#include "project/Schema.h"
#include "video/FilterStep.h"
#include "video/IvtcPluginLocation.h"

namespace Video {
namespace {

constexpr FilterFunction kSeparateFields{"com.vapoursynth.std", "SeparateFields"};
constexpr FilterFunction kTrim{"com.vapoursynth.std", "Trim"};
constexpr FilterFunction kSpline36{"com.vapoursynth.resize", "Spline36"};
constexpr FilterFunction kIvtc{Schema::kPluginIdentifier, Schema::kIvtcFunction};
// BT.709 in the ITU-T H.273 numbering: the matrix for YUV sources whose frames name none.
constexpr int64_t kMatrixBt709 = 1;
constexpr int kScriptOutputIndex = 0;
// The project argument holds the planner's input rather than the path of a project file or the
// document's text.
constexpr int64_t kPlanInputForm = 2;

// The field order the clip's first frame states; readable is false when the frame cannot be made.
std::optional<bool> StatedFieldOrder(const VSAPI& vsapi, VSNode* clip, bool& readable)
{
    const VSFrame* frame = vsapi.getFrame(0, clip, nullptr, 0);
    readable = frame != nullptr;
    if (!frame)
        return std::nullopt;
    int error = peSuccess;
    const int64_t fieldBased = vsapi.mapGetInt(vsapi.getFramePropertiesRO(frame), Schema::kFieldBasedProperty, 0, &error);
    vsapi.freeFrame(frame);
    return Project::StatedTopFieldFirst(error == peSuccess ? std::optional<int64_t>(fieldBased) : std::nullopt);
}

} // namespace

ScriptEvaluation EvaluateScript(const VSSCRIPTAPI& vssapi, const std::string& path)
{
    ScriptEvaluation evaluation;
    evaluation.script = vssapi.createScript(nullptr);
    if (!evaluation.script) {
        evaluation.error = "VapourSynth could not create a script environment";
        return evaluation;
    }
    vssapi.evalSetWorkingDir(evaluation.script, 1);
    evaluation.ran = vssapi.evaluateFile(evaluation.script, path.c_str()) == 0;
    if (!evaluation.ran) {
        const char* error = vssapi.getError(evaluation.script);
        evaluation.error = error ? error : "";
    }
    return evaluation;
}

VSNode* ScriptOutputClip(const VSSCRIPTAPI& vssapi, VSScript* script)
{
    return vssapi.getOutputNode(script, kScriptOutputIndex);
}

FieldSplit PlanFieldSplit(const VSAPI& vsapi, VSNode* scriptClip, bool assumedTopFieldFirst)
{
    FieldSplit split;
    // Checked before the splitter, which refuses such a clip with a less telling message.
    split.possible = HasConstantFormatAndSize(vsapi, scriptClip, kScriptClip);
    if (!split.possible)
        return split;
    bool readable = true;
    const std::optional<bool> stated = StatedFieldOrder(vsapi, scriptClip, readable);
    if (readable && !stated) {
        split.topFieldFirst = assumedTopFieldFirst;
        Diagnostics::Printf("%s\n", Project::AssumedFieldOrderMessage(assumedTopFieldFirst).c_str());
    }
    if (readable)
        split.fieldsTopFirst = stated.value_or(assumedTopFieldFirst);
    return split;
}

VSNode* SeparateFields(const VSAPI& vsapi, VSCore* core, VSNode* clip, std::optional<bool> topFieldFirst)
{
    if (!topFieldFirst)
        return ApplyFilterStep(vsapi, core, kSeparateFields, clip);
    const int64_t tff = *topFieldFirst ? 1 : 0;
    return ApplyFilterStep(vsapi, core, kSeparateFields, clip, [&vsapi, tff](VSMap* arguments) {
        vsapi.mapSetInt(arguments, "tff", tff, maReplace);
        return true;
    });
}

VSNode* TrimClip(const VSAPI& vsapi, VSCore* core, VSNode* clip, int first, int length)
{
    return ApplyFilterStep(vsapi, core, kTrim, clip, [&vsapi, first, length](VSMap* arguments) {
        vsapi.mapSetInt(arguments, "first", first, maReplace);
        vsapi.mapSetInt(arguments, "length", length, maReplace);
        return true;
    });
}

bool IsDisplayRgb(const VSVideoFormat& format)
{
    return format.colorFamily == cfRGB && format.sampleType == stInteger && format.bitsPerSample == 8;
}

VSNode* ConvertToRGB24(const VSAPI& vsapi, VSCore* core, VSNode* clip)
{
    if (!clip)
        return nullptr;
    // Only YUV needs a matrix; Gray and RGB of other depths convert without one, and a matrix given
    // for them would be taken as a request to treat them as YUV.
    const bool needsMatrix = vsapi.getVideoInfo(clip)->format.colorFamily == cfYUV;
    return ApplyFilterStep(vsapi, core, kSpline36, clip, [&vsapi, needsMatrix](VSMap* arguments) {
        vsapi.mapSetInt(arguments, "format", pfRGB24, maReplace);
        if (needsMatrix)
            vsapi.mapSetInt(arguments, "matrix_in", kMatrixBt709, maReplace);
        return true;
    });
}

VSNode* ApplyIvtc(const VSAPI& vsapi, VSCore* core, VSNode* fields, const Project::PlanInput& input,
                  const std::vector<std::string>& pluginCandidates)
{
    if (fields && !EnsureIvtcPlugin(vsapi, core, pluginCandidates)) {
        vsapi.freeNode(fields);
        return nullptr;
    }
    return ApplyFilterStep(vsapi, core, kIvtc, fields, [&vsapi, &input](VSMap* arguments) {
        std::string bytes;
        try {
            bytes = Project::EncodePlanInput(input);
        } catch (const std::exception& error) {
            Diagnostics::Printf("%s\n", error.what());
            return false;
        }
        if (bytes.size() > static_cast<size_t>(INT_MAX)) {
            Diagnostics::Write("The project document is too large to hand to the IVTC filter\n");
            return false;
        }
        vsapi.mapSetData(arguments, Schema::kProjectFileArgument, bytes.data(), static_cast<int>(bytes.size()),
                         dtBinary, maReplace);
        vsapi.mapSetInt(arguments, Schema::kRawProjectArgument, kPlanInputForm, maReplace);
        return true;
    });
}

VSNode* ToDisplayRgb(const VSAPI& vsapi, VSCore* core, VSNode* clip, const char* whose)
{
    if (!clip)
        return nullptr;
    if (!HasConstantFormatAndSize(vsapi, clip, whose)) {
        vsapi.freeNode(clip);
        return nullptr;
    }
    if (IsDisplayRgb(vsapi.getVideoInfo(clip)->format))
        return clip;
    return ConvertToRGB24(vsapi, core, clip);
}

OutputClips BuildOutputClips(const VSAPI& vsapi, VSCore* core, VSNode* scriptClip, std::optional<bool> topFieldFirst,
                             const Project::PlanInput& input, const std::vector<std::string>& pluginCandidates)
{
    // The filter receives the source's own fields; only its result is converted for display.
    OutputClips clips;
    clips.filtered = ApplyIvtc(vsapi, core, SeparateFields(vsapi, core, scriptClip, topFieldFirst), input,
                               pluginCandidates);
    if (!clips.filtered)
        return clips;
    clips.shown = ToDisplayRgb(vsapi, core, vsapi.addNodeRef(clips.filtered), kOutputClip);
    if (!clips.shown) {
        vsapi.freeNode(clips.filtered);
        clips.filtered = nullptr;
    }
    return clips;
}

std::string FormatName(const VSAPI& vsapi, const VSVideoInfo& info)
{
    char name[32] = "";
    vsapi.getVideoFormatName(&info.format, name);
    return std::string(name) + " " + std::to_string(info.width) + "x" + std::to_string(info.height);
}

} // namespace Video
