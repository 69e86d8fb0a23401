// Between the analysis and the project document: the decisions it reads, and the suggestions written
// back through the document editor (so that each application is one recorded, undoable edit).
#pragma once

#include <functional>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/Cadence.h"
#include "project/DocumentEditor.h"

namespace Analysis {

// The action code of every field below fieldCount (-1 where the document holds no valid one).
std::vector<int> DocumentCodes(const nlohmann::json& document, int fieldCount);
// The numeric elements of "scene_changes".
std::vector<int> DocumentSceneChanges(const nlohmann::json& document);

// A cycle no one has edited: its codes (of its fields below fieldCount) are the default cadence's.
bool IsUnedited(const nlohmann::json& document, int cycle, int fieldCount);

// Writes the suggested codes of the cycle, and notes naming each field's output frame (A to D; a
// dropped field the letter of the frame it repeats), through the editor. The next cycle's first
// field is written only when the suggestion takes it; a code 9 that the cycle before put on this
// cycle's first field stays. Returns false when the cycle has no suggestion.
bool ApplySuggestion(Project::DocumentEditor& editor, const ClipAnalysis& analysis, int cycle, int fieldCount);

// ApplySuggestion for every cycle with a suggestion for which chosen(cycle) holds, in order; the number
// of cycles written.
int ApplySuggestions(Project::DocumentEditor& editor, const ClipAnalysis& analysis, int fieldCount,
                     const std::function<bool(int cycle)>& chosen);

// Adds each field to "scene_changes" that is not there yet.
void AcceptSceneChanges(Project::DocumentEditor& editor, const std::vector<int>& fields);

} // namespace Analysis
