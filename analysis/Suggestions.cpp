// The document's decisions read for the analysis, and its suggestions written back through the
// document editor.
#include "analysis/Suggestions.h"

#include <string>

#include "project/ProjectDocument.h"
#include "project/Schema.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;

// The note of position p under the codes: the letter of its frame; a dropped field takes the letter
// of the frame of the same-parity field beside it (the one it repeats), else of a neighbour.
std::string NoteAt(const std::array<int, 11>& codes, int position)
{
    const auto frameAt = [&](int p) {
        if (p < 0 || p > kCycle)
            return -1;
        const int code = codes[static_cast<std::size_t>(p)];
        if (code == Schema::kNextCycleFrame3Code)
            return 3;
        return code >= 0 && code < Schema::kNoOutputFrame ? Schema::OutputFrameOfCode(code) : -1;
    };
    for (const int p : {position, position - 2, position + 2, position - 1, position + 1})
        if (const int frame = frameAt(p); frame >= 0)
            return std::string(1, static_cast<char>('A' + frame));
    return Schema::kCadenceNotes[static_cast<std::size_t>(position)];
}

void WriteField(Project::DocumentEditor& editor, int field, int code, const std::string& note)
{
    // SetAction toggles a code already there back to 8, so it is only called for a change.
    if (Project::ActionCode(editor.Document(), field) != code)
        Project::SetAction(editor, field, code);
    if (Project::Note(editor.Document(), field) != note)
        Project::SetNote(editor, field, note);
}

} // namespace

std::vector<int> DocumentCodes(const nlohmann::json& document, int fieldCount)
{
    // One look-up of the list, then its entries in order: a two-hour film has 400,000 of them.
    std::vector<int> codes(static_cast<std::size_t>(std::max(0, fieldCount)), -1);
    if (!document.is_object())
        return codes;
    const auto actions = document.find(Schema::kActionsKey);
    if (actions == document.end() || !actions->is_array())
        return codes;
    const std::size_t count = std::min(codes.size(), actions->size());
    for (std::size_t f = 0; f < count; ++f)
        codes[f] = Project::ParseActionCode((*actions)[f]).value_or(-1);
    return codes;
}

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
    const auto codes = CodesOfCycle(Patterns()[static_cast<std::size_t>(analysis.cycles[static_cast<std::size_t>(cycle)].suggested)],
                                    fieldCount - cycle * kCycle);
    for (int position = 0; position <= kCycle; ++position) {
        const int field = cycle * kCycle + position;
        const int code = codes[static_cast<std::size_t>(position)];
        if (field >= fieldCount || code < 0)
            continue;
        if (position == 0 && code == Schema::kNoOutputFrame
            && Project::ActionCode(editor.Document(), field) == Schema::kNextCycleFrame3Code)
            continue;
        WriteField(editor, field, code, position == kCycle ? "D" : NoteAt(codes, position));
    }
    return true;
}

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
    for (const int field : fields)
        if (!Project::IsSceneChange(editor.Document(), field))
            Project::ToggleSceneChange(editor, field);
}

} // namespace Analysis
