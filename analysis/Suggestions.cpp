// The document's decisions read for the analysis, and its suggestions written back through the
// document editor.
#include "analysis/Suggestions.h"

#include <string>

#include "analysis/Alternatives.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;

} // namespace

// The result has one entry per field whatever the document holds: it starts as all -1, and each
// early return hands that back unchanged.
std::vector<int> DocumentCodes(const nlohmann::json& document, int fieldCount)
{
    // One look-up of the list, then its entries in order: a two-hour film has 400,000 of them.
    std::vector<int> codes(static_cast<std::size_t>(std::max(0, fieldCount)), -1);
    if (!document.is_object())
        return codes;
    const auto actions = document.find(Schema::kActionsKey);
    if (actions == document.end() || !actions->is_array())
        return codes;
    // The shorter length rules: entries past the clip's end are ignored, and fields past the
    // list's end keep their -1.
    const std::size_t count = std::min(codes.size(), actions->size());
    for (std::size_t f = 0; f < count; ++f)
        codes[f] = Project::ParseActionCode((*actions)[f]).value_or(-1);
    return codes;
}

// The fields come back in document order, neither sorted nor freed of repeats, and a fractional
// number loses its fraction. The key is checked with contains first because reading a missing key
// from a const json object is not allowed.
std::vector<int> DocumentSceneChanges(const nlohmann::json& document)
{
    std::vector<int> fields;
    if (!document.is_object() || !document.contains(Schema::kSceneChangesKey)
        || !document[Schema::kSceneChangesKey].is_array())
        return fields;
    for (const auto& entry : document[Schema::kSceneChangesKey])
        if (entry.is_number())
            fields.push_back(entry.get<int>());
    return fields;
}

// The comparison stops at fieldCount, so a last cycle cut short is judged by the fields it has. A
// cycle wholly past the end has nothing to compare and counts as unedited.
bool IsUnedited(const nlohmann::json& document, int cycle, int fieldCount)
{
    for (int position = 0; position < kCycle && cycle * kCycle + position < fieldCount; ++position)
        if (Project::ActionCode(document, cycle * kCycle + position) != Schema::kCadenceCodes[static_cast<std::size_t>(position)])
            return false;
    return true;
}

bool ApplySuggestion(Project::DocumentEditor& editor, const ClipAnalysis& analysis, int cycle, int fieldCount)
{
    if (cycle < 0 || cycle >= static_cast<int>(analysis.cycles.size()) || analysis.cycles[static_cast<std::size_t>(cycle)].suggested < 0)
        return false;
    const Pattern& suggested = Patterns()[static_cast<std::size_t>(analysis.cycles[static_cast<std::size_t>(cycle)].suggested)];
    // The writes are worked out from the document as it stands at this moment, including what an
    // earlier cycle's suggestion has just put there.
    ApplyWrites(editor, PatternWrites(editor.Document(), suggested, cycle, fieldCount));
    return true;
}

// Ascending order matters, because a suggestion may write the next cycle's first field and the
// next cycle's writes must then see it. The callback is asked about every cycle, even one without
// a suggestion, and must not be empty.
int ApplySuggestions(Project::DocumentEditor& editor, const ClipAnalysis& analysis, int fieldCount,
                     const std::function<bool(int cycle)>& chosen)
{
    int applied = 0;
    for (int cycle = 0; cycle < static_cast<int>(analysis.cycles.size()); ++cycle)
        if (chosen(cycle) && ApplySuggestion(editor, analysis, cycle, fieldCount))
            ++applied;
    return applied;
}

void AcceptSceneChanges(Project::DocumentEditor& editor, const std::vector<int>& fields)
{
    // Toggling a field already listed would take it out, hence the check. It reads the editor's
    // current document each time, so a field given twice is added once and not removed again.
    for (const int field : fields)
        if (!Project::IsSceneChange(editor.Document(), field))
            Project::ToggleSceneChange(editor, field);
}

} // namespace Analysis
