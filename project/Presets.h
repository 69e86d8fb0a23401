// Filter presets: named snippets of VapourSynth Python that transform `clip`, each applied to ranges
// of output frames. The tool never runs them itself (they are the user's code); it keeps them in the
// document, and the exported script and the preview with presets apply them.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"
#include "project/Ranges.h"

namespace Project {

struct Preset {
    std::string name;
    std::string python;
    RangeSet outputFrames;
};

// The document's presets in name order (Schema::kPresetsKey), read tolerantly: an entry that is not
// an object is skipped, a Python text that is missing or not text reads as empty, ranges as
// ReadRanges reads them.
std::vector<Preset> ReadPresets(const nlohmann::json& document);

// Why a preset name cannot be used, as a message; empty when it can. A name is one line of text.
std::string PresetNameProblem(const std::string& name);
// Why output frames cannot take a preset on a clip of outputFrameCount frames; empty when they can.
std::string PresetRangeProblem(InclusiveRange frames, int outputFrameCount);
// Why the preset from cannot be named to; empty when it can (the same name is no rename).
std::string PresetRenameProblem(const nlohmann::json& document, const std::string& from, const std::string& to);

// The output frames the cycles give on a clip of fieldCount fields, as the document's video ranges
// and decisions count them (a trailing part cycle gives only the frames it has). No value when the
// cycles reach past the clip, or the decisions or video ranges are not the filter's (ranges of a
// longer clip); problem then says why.
std::optional<InclusiveRange> OutputFramesOfCycles(const nlohmann::json& document, InclusiveRange cycles,
                                                   int fieldCount, std::string& problem);

// Edits, each one recorded change of the preset's entry; on a document that is not an object they
// change nothing. SetPresetPython creates the preset when there is none of the name.
void SetPresetPython(DocumentEditor& editor, const std::string& name, const std::string& python);
void RemovePreset(DocumentEditor& editor, const std::string& name);
// The preset from, its text and ranges, under the name to; nothing when PresetRenameProblem objects.
void RenamePreset(DocumentEditor& editor, const std::string& from, const std::string& to);
// Applies the preset to the frames too, or no longer; a preset that does not exist is left alone.
void SetPresetFrames(DocumentEditor& editor, const std::string& name, InclusiveRange frames, bool applied);

} // namespace Project
