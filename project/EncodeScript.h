// The files an export writes for the encode of a project: the VapourSynth script (the source script
// loaded as the tool loads it, split into fields in the project's order, the IVTC filter with the
// project, each preset on its output ranges), the timecodes of a clip with video cycles, and a plain
// list of the project's ranges for other tools. Plain text from plain values: no file is touched
// here, and nothing here runs the presets.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/ProjectDocument.h"
#include "project/VideoRanges.h"

namespace Project {

// A project the export refuses; what() says why and what to do.
class ExportError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// What the export knows of the source clip: its fields, as std.SeparateFields gives them, and their
// rate (0/0 when the clip's rate varies).
struct FieldClip {
    int fieldCount = 0;
    int64_t fieldRateNum = 0;
    int64_t fieldRateDen = 0;
};

// One output frame as the filter makes it, for the timecodes and the ranges list.
struct OutputFrameSummary {
    OutputSlot slot;
    bool matched;          // a video frame, or a film frame with a pair of fields
    NoMatchChoice built;   // for a film frame without a match: how it is made (OneField only with a field)
};

// Every output frame of the project over the clip. Throws ExportError for what the filter would
// refuse (codes that are none, video ranges that are no pairs) and for ranges that do not fit the
// clip: a video range past its whole cycles or across a scene change, a preset range past the output.
std::vector<OutputFrameSummary> SummariseOutput(const nlohmann::json& document, const FieldClip& clip);

struct EncodeScriptSource {
    std::string scriptPath;  // the source script, absolute, found as opening the project finds it
    std::string projectPath; // the project file, absolute
    bool topFieldFirst;      // the project's field order for frames that state none
    // Fieldloom's own copies of the filter, in the order to try them, for a VapourSynth that does not
    // load the plugin by itself (none: the script relies on the core having it).
    std::vector<std::string> pluginCandidates = {};
};

// The .vpy text. It loads the source script with its folder as the working directory, as the tool
// does; presets are compiled before anything runs, so that one that is not valid Python stops the
// script with an error naming the preset and its line, and one that changes the frame count, size or
// format stops it naming the preset.
std::string EncodeScriptText(const nlohmann::json& document, const EncodeScriptSource& source);

// The timecodes file in mkvmerge's v2 format: a header line, then the start of every output frame in
// milliseconds, six decimals. Needs a known field rate (ExportError otherwise).
std::string TimecodesText(const std::vector<OutputFrameSummary>& frames, const FieldClip& clip);

// One line per range: "video FIRST LAST", "no-match FIRST LAST previous|next|one-field" and
// "preset FIRST LAST NAME", in output frames with both ends included, after a comment line.
std::string RangesText(const nlohmann::json& document, const std::vector<OutputFrameSummary>& frames);

// Where an export writes. timecodes empty: beside the script ("NAME.timecodes.txt" for "NAME.vpy")
// when the project has video cycles, else none; ranges empty: none.
struct ExportTargets {
    std::string script;
    std::string timecodes;
    std::string ranges;
    bool force = false; // replace files that exist
};

// Builds every text, then writes each file atomically. Before anything is written it refuses (with
// ExportError) what SummariseOutput refuses, a target that is the source script or the project file,
// two targets that are one file, and a target that exists unless force is set; so a refused export
// writes nothing. Returns the paths written.
std::vector<std::string> WriteEncodeFiles(const nlohmann::json& document, const EncodeScriptSource& source,
                                          const FieldClip& clip, ExportTargets targets);

// A Python string literal of text: quotes, backslashes and control characters escaped.
std::string PythonStringLiteral(const std::string& text);

} // namespace Project
