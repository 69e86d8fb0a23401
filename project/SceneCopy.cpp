// The scene around a cycle, and the copy of the cycle's decisions over it.
#include "project/SceneCopy.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <optional>
#include <string>

#include "project/DocumentLists.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"

namespace Project {

namespace {

using nlohmann::json;
using Schema::kFieldsPerCycle;

// A scene change is taken as a 32-bit field number. A value outside that range cannot be a field of
// any clip; clamping keeps it on its side of every cycle instead of letting it wrap.
std::optional<int64_t> SceneChangeField(const json& element)
{
    constexpr int64_t lowest = std::numeric_limits<int32_t>::min();
    constexpr int64_t highest = std::numeric_limits<int32_t>::max();
    if (element.is_number_unsigned())
        return static_cast<int64_t>(std::min<uint64_t>(element.get<uint64_t>(), highest));
    if (element.is_number_integer())
        return std::clamp<int64_t>(element.get<int64_t>(), lowest, highest);
    if (element.is_number_float())
        return static_cast<int64_t>(std::clamp(std::trunc(element.get<double>()), double(lowest), double(highest)));
    return std::nullopt;
}

struct CyclePattern {
    std::array<std::optional<int>, kFieldsPerCycle> codes;
    std::array<std::optional<std::string>, kFieldsPerCycle> notes;
};

CyclePattern CapturePattern(const json& document, int64_t cycleStart, int fieldCount)
{
    CyclePattern pattern;
    for (int j = 0; j < kFieldsPerCycle; ++j) {
        const int64_t field = cycleStart + j;
        if (field < 0 || field >= fieldCount)
            continue;
        pattern.codes[j] = ActionCode(document, static_cast<int>(field));
        pattern.notes[j] = Note(document, static_cast<int>(field));
    }
    return pattern;
}

// A missing member or one of another type held no valid entry, so nothing was captured from it; it
// is left as it is.
bool HoldsArray(const json& document, const FieldList& list)
{
    const auto found = document.find(list.key);
    return found != document.end() && found->is_array();
}

} // namespace

SceneRange FindSceneRange(const json& document, int64_t cycleStart, int fieldCount)
{
    const int64_t lastField = static_cast<int64_t>(fieldCount) - 1;
    std::optional<int64_t> before; // the largest scene change at or before cycleStart
    std::optional<int64_t> after;  // the smallest scene change after cycleStart
    if (document.is_object()) {
        const auto sceneChanges = document.find(Schema::kSceneChangesKey);
        if (sceneChanges != document.end() && sceneChanges->is_array()) {
            for (const json& element : *sceneChanges) {
                const std::optional<int64_t> field = SceneChangeField(element);
                if (!field)
                    continue;
                if (*field <= cycleStart && (!before || *field > *before))
                    before = field;
                if (*field > cycleStart && (!after || *field < *after))
                    after = field;
            }
        }
    }

    SceneRange range;
    range.start = before && *before > 0 ? *before : 0;
    const bool boundedInsideClip = after && *after <= lastField;
    range.end = boundedInsideClip ? *after : lastField;
    range.writeEnd = boundedInsideClip ? *after : fieldCount;
    return range;
}

SceneRange CopyCycleOverScene(DocumentEditor& editor, int64_t cycleStart, int fieldCount)
{
    const json& document = editor.Document();
    const SceneRange range = FindSceneRange(document, cycleStart, fieldCount);
    if (!document.is_object())
        return range;
    // Captured first: the range usually contains the cycle itself, which is written over too.
    const CyclePattern pattern = CapturePattern(document, cycleStart, fieldCount);
    const bool writeCodes = HoldsArray(document, kActions);
    const bool writeNotes = HoldsArray(document, kNotes);
    for (int64_t field = range.start; field < range.writeEnd; ++field) {
        const size_t position = static_cast<size_t>(field % kFieldsPerCycle);
        if (writeCodes && pattern.codes[position])
            WriteFieldEntry(editor, kActions, field, static_cast<int64_t>(*pattern.codes[position]));
        if (writeNotes && pattern.notes[position])
            WriteFieldEntry(editor, kNotes, field, *pattern.notes[position]);
    }
    return range;
}

SceneRange CopyCycleOverScene(json& document, int64_t cycleStart, int fieldCount)
{
    DocumentEditor editor(document);
    return CopyCycleOverScene(editor, cycleStart, fieldCount);
}

} // namespace Project
