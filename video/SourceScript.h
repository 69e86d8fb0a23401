// The script Fieldloom writes for a video file dropped on it (or chosen in New project): plain Python
// for a real VapourSynth that opens the file with a source plugin and, when the file's frames state no
// field order, states one. The project's own core evaluates the same text (it reads such Python-shaped
// scripts), so one script serves both. Pure functions over plain values.
#pragma once

#include <array>
#include <optional>
#include <string>

#include "project/FieldOrder.h"

namespace Video {

// A source plugin by its identifier, as a VapourSynth core lists it, and the call that opens a file.
struct SourcePlugin {
    const char* identifier;
    const char* pluginNamespace;
    const char* function;
    const char* fileArgument;
};

// In the order they are tried: the first the core has is used.
// BestSource first: it is frame-accurate after a seek, which the window relies on at every jump.
constexpr std::array<SourcePlugin, 3> kSourcePlugins{{
    {"com.vapoursynth.bestsource", "bs", "VideoSource", "source"},
    {"com.vapoursynth.ffms2", "ffms2", "Source", "source"},
    {"systems.innocent.lsmas", "lsmas", "LWLibavSource", "source"},
}};

// The extensions of the video files a project can start from (compared without regard to case).
constexpr std::array<const char*, 9> kVideoFileExtensions{".mkv", ".mp4", ".m2ts", ".ts", ".mpg",
                                                          ".m2v", ".vob", ".avi", ".mov"};

bool IsVideoFile(const std::string& path);

// The extensions as one list for a file dialog, which compares them exactly: each in lower and in
// upper case (a DVD's files are "VTS_01_1.VOB"), ".mkv;.MKV;.mp4;...".
std::string VideoFileExtensionList();

constexpr const char* kScriptSuffix = ".fieldloom.vpy";

// "<folder>/<name with its extension>.fieldloom.vpy" beside the video file, so that "ep.mkv" and
// "ep.mp4" get a script each.
std::string ScriptPathForVideo(const std::string& videoPath);

// Whether a script opens the video at that path, as the script Fieldloom writes does (the path as
// the argument of the source call). A script of that name that opens another file is not used.
bool ScriptOpensVideo(const std::string& scriptText, const std::string& videoPath);


// The script's text, given what a sample of the file's frames state of their field order: where some
// state none or they disagree, the script states one order for the whole clip (the majority's, else
// top field first) and says why in a comment. The path must be valid UTF-8 (a Python source is).
std::string SourceScriptText(const SourcePlugin& plugin, const std::string& videoPath,
                             const Project::FieldOrderSample& fieldOrders);

} // namespace Video
