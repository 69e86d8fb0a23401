// A new project from a video file, in the window or in the batch analysis: the script that opens it,
// written beside it once, with the first source plugin the core has.
#include <filesystem>
#include <system_error>
#include <vector>

#include "diagnostics/Diagnostics.h"
#include "project/FieldOrder.h"
#include "project/FileAccess.h"
#include "project/Schema.h"
#include "project/Utf8.h"
#include "project/commands/VideoFileScript.h"
#include "video/SourceScript.h"

namespace {

// A script longer than this is none Fieldloom wrote, whatever it holds.
constexpr std::size_t kScriptSizeLimit = 1024 * 1024;

// The first of the known source plugins the core has; null when it has none.
const Video::SourcePlugin* FindSourcePlugin(const VSAPI& vsapi, VSCore* core)
{
    for (const Video::SourcePlugin& plugin : Video::kSourcePlugins)
        if (vsapi.getPluginByID(plugin.identifier, core))
            return &plugin;
    return nullptr;
}

// How many frames, spread over the video, tell its field order: a file may be flagged one way in
// some frames and the other way in others, so its first frame alone does not.
constexpr int kFieldOrderSamples = 9;

// Opens the video with the plugin to see that it can, and reads what a sample of its frames state of
// their field order. False, after saying why, when it cannot be opened or its first frame read.
bool ProbeVideo(const VSAPI& vsapi, VSCore* core, const Video::SourcePlugin& plugin, const std::string& path,
                Project::FieldOrderSample& fieldOrders)
{
    VSMap* arguments = vsapi.createMap();
    vsapi.mapSetData(arguments, plugin.fileArgument, path.c_str(), static_cast<int>(path.size()), dtUtf8, maReplace);
    VSMap* result = vsapi.invoke(vsapi.getPluginByID(plugin.identifier, core), plugin.function, arguments);
    vsapi.freeMap(arguments);
    const std::string call = std::string(plugin.pluginNamespace) + "." + plugin.function;
    if (const char* error = vsapi.mapGetError(result)) {
        Diagnostics::Printf("%s cannot open %s: %s\n", call.c_str(), path.c_str(), error);
        vsapi.freeMap(result);
        return false;
    }
    VSNode* clip = vsapi.mapGetNode(result, "clip", 0, nullptr);
    vsapi.freeMap(result);
    const int64_t frames = vsapi.getVideoInfo(clip)->numFrames;
    std::vector<std::optional<int64_t>> stated;
    for (int sample = 0; sample < kFieldOrderSamples; ++sample) {
        const int64_t n = frames <= 1 ? 0 : sample * (frames - 1) / (kFieldOrderSamples - 1);
        if (sample > 0 && n == 0)
            break;
        char error[1024] = {};
        const VSFrame* frame = vsapi.getFrame(static_cast<int>(n), clip, error, sizeof error);
        if (!frame) {
            if (sample > 0)
                continue; // the frames read say enough; the window reports a frame that fails
            Diagnostics::Printf("%s cannot read the first frame of %s: %s\n", call.c_str(), path.c_str(), error);
            vsapi.freeNode(clip);
            return false;
        }
        int missing = peSuccess;
        const int64_t fieldBased =
            vsapi.mapGetInt(vsapi.getFramePropertiesRO(frame), Schema::kFieldBasedProperty, 0, &missing);
        vsapi.freeFrame(frame);
        stated.push_back(missing == peSuccess ? std::optional<int64_t>(fieldBased) : std::nullopt);
    }
    vsapi.freeNode(clip);
    fieldOrders = Project::CountFieldOrders(stated);
    return true;
}

// What makes the path no video file to open, said as a message; empty when it may be one.
std::string ProblemOfPath(const std::string& path)
{
    if (!Project::IsValidUtf8(path))
        return "The video's path is not valid UTF-8, which a script and a project file cannot hold: " +
               Project::EscapeInvalidUtf8(path) + ": rename the file or its folder";
    std::error_code error;
    const std::filesystem::file_status status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status))
        return "Cannot open " + path + ": " + (error ? error.message() : "there is no such file");
    if (std::filesystem::is_directory(status))
        return path + " is a folder, not a video file";
    if (std::filesystem::file_size(path, error) == 0 && !error)
        return path + " is empty (0 bytes): it holds no video";
    return {};
}

} // namespace

namespace Project {

std::optional<std::string> ScriptForVideoFile(const VSAPI& vsapi, const std::string& videoPath)
{
    if (const std::string problem = ProblemOfPath(videoPath); !problem.empty()) {
        Diagnostics::Printf("%s\n", problem.c_str());
        return std::nullopt;
    }
    const std::string video = std::filesystem::absolute(videoPath).lexically_normal().string();
    const std::string script = Video::ScriptPathForVideo(video);
    std::error_code error;
    if (std::filesystem::exists(script, error)) {
        std::string text;
        try {
            text = Project::ReadFileBytes(script, kScriptSizeLimit);
        } catch (const std::exception& failure) {
            Diagnostics::Printf("Cannot read %s: %s\n", script.c_str(), failure.what());
            return std::nullopt;
        }
        if (!Video::ScriptOpensVideo(text, video)) {
            Diagnostics::Printf("%s exists and does not open %s; Fieldloom never writes over it: open the video "
                                "through a script of your own, or move that file away\n",
                                script.c_str(), video.c_str());
            return std::nullopt;
        }
        Diagnostics::Printf("Using %s, written for this video before (Fieldloom never writes over it)\n",
                            script.c_str());
        return script;
    }

    VSCore* core = vsapi.createCore(0);
    const Video::SourcePlugin* plugin = FindSourcePlugin(vsapi, core);
    Project::FieldOrderSample fieldOrders;
    const bool opens = plugin && ProbeVideo(vsapi, core, *plugin, video, fieldOrders);
    vsapi.freeCore(core);
    if (!plugin)
        Diagnostics::Printf("This VapourSynth has no source plugin to open %s: install ffms2, BestSource or "
                            "L-SMASH-Source\n",
                            video.c_str());
    if (!opens)
        return std::nullopt;

    try {
        Project::WriteOwnFileAtomically(script, Video::SourceScriptText(*plugin, video, fieldOrders));
    } catch (const std::exception& failure) {
        Diagnostics::Printf("Could not write the script for %s: %s\n", video.c_str(), failure.what());
        return std::nullopt;
    }
    Diagnostics::Printf("Wrote %s, which opens the video with %s\n", script.c_str(), plugin->identifier);
    return script;
}

} // namespace Project
