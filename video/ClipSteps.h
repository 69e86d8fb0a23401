// The steps from a script to the clips the tool shows and measures, as plain functions over the
// VapourSynth API tables: the window's pipeline (video/pipeline/) and the batch analyser
// (fieldloom-analyse) both go this way, so that they split a clip into the same fields and name its
// format alike, which is what the metrics cache's key is made of. Every step hands the caller's
// reference of its clip over and gives a new one back, null after saying why (see FilterStep.h).
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/PlanInput.h"
#include "vsabi/VapourSynth4.h"

namespace Video {

struct ScriptEvaluation {
    // The caller's to free, also after a failed evaluation; null when VSScript could not make an
    // environment for it.
    VSScript* script = nullptr;
    // Whether the script ran to its end; after a failure VSScript leaves its outputs undefined.
    bool ran = false;
    // What went wrong: VSScript's own text (a Python traceback, perhaps empty) when the script failed.
    std::string error;
};

// Evaluates the script file in an environment of its own, with the script's folder as the working
// directory while it runs, so that relative paths inside it resolve there.
ScriptEvaluation EvaluateScript(const VSSCRIPTAPI& vssapi, const std::string& path);

// How messages about the script's clip name it.
inline constexpr const char* kScriptClip = "The script's clip";

// A new reference to the script's output clip (index 0); null when it sets none.
VSNode* ScriptOutputClip(const VSSCRIPTAPI& vssapi, VSScript* script);

// How the script's clip is split into fields: not at all, after saying why, when its format or frame
// size varies; otherwise in the order its first frame states (no topFieldFirst) or, when it states
// none, in the assumed order, which is then said on the status line (the script should state it, so
// that the encode splits the same way). A first frame that cannot be made counts as stating an order:
// the fetch of the fields reports the failure itself.
struct FieldSplit {
    bool possible = false;
    std::optional<bool> topFieldFirst;
    // The order the fields come in, stated or assumed, which the project records; unknown when the
    // first frame cannot be made.
    std::optional<bool> fieldsTopFirst;
};
FieldSplit PlanFieldSplit(const VSAPI& vsapi, VSNode* scriptClip, bool assumedTopFieldFirst);

// The clip split into single fields (std.SeparateFields), in the given order or else the one its
// frames state.
VSNode* SeparateFields(const VSAPI& vsapi, VSCore* core, VSNode* clip, std::optional<bool> topFieldFirst);

// Frames first to first + length - 1 of the clip (std.Trim).
VSNode* TrimClip(const VSAPI& vsapi, VSCore* core, VSNode* clip, int first, int length);

// Whether a clip of this format is shown as it is: 8-bit integer RGB.
bool IsDisplayRgb(const VSVideoFormat& format);

// The clip as 8-bit planar RGB (resize.Spline36); YUV is taken as BT.709 when its frames name no
// matrix.
VSNode* ConvertToRGB24(const VSAPI& vsapi, VSCore* core, VSNode* clip);

// The clip as the window shows it: kept when it is 8-bit RGB already, converted otherwise. A clip
// whose format or frame size varies is refused (HasConstantFormatAndSize, naming it by whose) and
// gives null; null gives null.
VSNode* ToDisplayRgb(const VSAPI& vsapi, VSCore* core, VSNode* clip, const char* whose);

// The field clip through the IVTC filter under the decisions of a document, handed over as its
// planner's input (Project::PlanInput, rawproject 2), so that the filter parses nothing of the action
// codes, which are nearly all of a long project; the filter keeps its own copy.
// A core without the plugin first loads Fieldloom's own copy from the first of pluginCandidates that
// loads (video/IvtcPluginLocation.h); with none, the message says what to do and the result is null.
VSNode* ApplyIvtc(const VSAPI& vsapi, VSCore* core, VSNode* fields, const Project::PlanInput& input,
                  const std::vector<std::string>& pluginCandidates);

// How messages about the output clip name it.
inline constexpr const char* kOutputClip = "The IVTC filter's clip";

// The output clip twice: the IVTC filter's own clip (the script's clip split into fields, as
// SeparateFields does, through the filter, as ApplyIvtc does), which measures of the output read, and
// the same in display form, which the window shows. Both are the caller's references, null after
// saying why. Only the API tables and the values given are used, so it runs on any thread while the
// caller's state goes on changing.
struct OutputClips {
    VSNode* filtered = nullptr;
    VSNode* shown = nullptr;
};
OutputClips BuildOutputClips(const VSAPI& vsapi, VSCore* core, VSNode* scriptClip, std::optional<bool> topFieldFirst,
                             const Project::PlanInput& input, const std::vector<std::string>& pluginCandidates);

// The clip's format and frame size as the metrics cache's key holds them, e.g. "YUV420P8 720x240".
std::string FormatName(const VSAPI& vsapi, const VSVideoInfo& info);

} // namespace Video
