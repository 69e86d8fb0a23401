// The analysis's suggestions taken into the document: G takes the active cycle's, Shift+G its
// scene's, the Analysis menu every unedited cycle's or the suggested scene changes; each is one undo
// step.
#include <string>
#include <vector>

#include "analysis/Suggestions.h"
#include "diagnostics/Diagnostics.h"
#include "project/ProjectDocument.h"
#include "project/SceneCopy.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

// Turns the analysis's suggestions into document edits. Each command asks for the current
// analysis, writes a message and leaves if it has nothing to offer, then copies what it needs and
// writes inside one ApplyEdit call. The commands differ in which cycles they let through and in
// that only the single-cycle one also marks its cycle as reviewed. The key handler runs the first
// two on the active cycle.
void ExampleLayer::TakeSuggestion(int32_t cycle)
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    // The bounds are tested before the cycle is indexed; a negative suggested means the analysis
    // has none for it.
    if (!analysis || cycle < 0 || cycle >= static_cast<int32_t>(analysis->cycles.size())
        || analysis->cycles[static_cast<std::size_t>(cycle)].suggested < 0) {
        Diagnostics::Write("No suggestion for this cycle: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    // The edit reads this copy, so it does not depend on the pointer staying good while the
    // document changes.
    const Analysis::ClipAnalysis copy = *analysis;
    ApplyEdit("suggestion for cycle " + std::to_string(cycle), cycle, [&](Project::DocumentEditor& editor) {
        Analysis::ApplySuggestion(editor, copy, cycle, m_FieldCount);
        Project::SetReviewed(editor, cycle, true); // the user chose it for this cycle
    });
}

void ExampleLayer::TakeSceneSuggestions(int32_t cycle)
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis) {
        Diagnostics::Write("No suggestions yet: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    const Project::SceneRange range =
        Project::FindSceneRange(m_Project, int64_t{Schema::kFieldsPerCycle} * cycle, m_FieldCount);
    // Fields to cycles, rounding down, so a cycle the scene only partly covers is included. With
    // 10 fields to a cycle, say, a start of 25 and a writeEnd of 50 give cycles 2 to 4; writeEnd
    // is exclusive, and without the - 1 cycle 5 would be let in.
    const int first = static_cast<int>(range.start / Schema::kFieldsPerCycle);
    const int last = static_cast<int>((range.writeEnd - 1) / Schema::kFieldsPerCycle);
    const Analysis::ClipAnalysis copy = *analysis;
    ApplyEdit("suggestions for the scene of cycle " + std::to_string(cycle), cycle, [&](Project::DocumentEditor& editor) {
        Analysis::ApplySuggestions(editor, copy, m_FieldCount, [&](int c) { return c >= first && c <= last; });
    });
}

void ExampleLayer::ApplySuggestionsToUneditedCycles()
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis) {
        Diagnostics::Write("No suggestions yet: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    // Decided before writing: a cycle that takes the next one's first field makes it look edited.
    std::vector<bool> unedited(analysis->cycles.size());
    for (std::size_t c = 0; c < unedited.size(); ++c)
        unedited[c] = Analysis::IsUnedited(m_Project, static_cast<int>(c), m_FieldCount);
    const Analysis::ClipAnalysis copy = *analysis;
    // Set inside the edit and read after it; it stays 0 if the edit's function is not run.
    int applied = 0;
    ApplyEdit("suggestions for every unedited cycle", m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        // The filter looks only at the flags gathered above, so what is written for one cycle
        // cannot change the choice for a later one.
        applied = Analysis::ApplySuggestions(editor, copy, m_FieldCount,
                                             [&](int c) { return unedited[static_cast<std::size_t>(c)]; });
    });
    Diagnostics::Printf("Suggestions taken for %d unedited cycles\n", applied);
}

void ExampleLayer::AcceptSuggestedSceneChanges()
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || analysis->suggestedSceneChanges.empty()) {
        Diagnostics::Write("No suggested scene changes\n");
        return;
    }
    // Only the list of fields is needed here, so it alone is copied.
    const std::vector<int> fields = analysis->suggestedSceneChanges;
    ApplyEdit("suggested scene changes", m_ActiveCycle,
              [&](Project::DocumentEditor& editor) { Analysis::AcceptSceneChanges(editor, fields); });
}

void ExampleLayer::HandleSuggestionKeys()
{
    if (KeyTable::Pressed(KeyTable::Command::TakeSuggestion))
        TakeSuggestion(m_ActiveCycle);
    if (KeyTable::Pressed(KeyTable::Command::TakeSceneSuggestions))
        TakeSceneSuggestions(m_ActiveCycle);
}
