// The changes the tool's edits make; see EditRules.h.
#include "project/EditRules.h"

#include <algorithm>
#include <functional>
#include <limits>

#include "project/Presets.h"
#include "project/ProjectDocument.h"
#include "project/Ranges.h"
#include "project/Schema.h"

namespace Project {

namespace {

using nlohmann::json;
using Kind = ChangeList::Kind;

bool IsActionCode(const json& value)
{
    return ParseActionCode(value).has_value();
}

bool IsNote(const json& value)
{
    return value.is_string();
}

// A scene-change mark names a field of the clip.
bool IsFieldOf(const json& value, int64_t fieldCount)
{
    if (value.is_number_unsigned())
        return value.get<uint64_t>() < static_cast<uint64_t>(std::max<int64_t>(fieldCount, 0));
    return value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < fieldCount;
}

// A key of the no-match handling names an output frame the view can reach: those of every cycle up
// to the one that begins at the last field.
bool IsOutputFrameKey(const std::string& key, int64_t fieldCount)
{
    const int64_t frames = (std::max<int64_t>(fieldCount, 0) / Schema::kFieldsPerCycle + 1) * Schema::kOutputFramesPerCycle;
    if (key.empty() || key.size() > 10 || !std::all_of(key.begin(), key.end(), [](char c) { return c >= '0' && c <= '9'; }))
        return false;
    const int64_t frame = std::stoll(key);
    // The key's own spelling (no leading zero), as the edit writes it.
    return frame < frames && frame <= std::numeric_limits<int>::max() && key == NoMatchKey(static_cast<int>(frame));
}

// A reviewed mark names a cycle of the clip (its trailing part cycle included).
bool IsCycleOf(const json& value, int64_t fieldCount)
{
    const int64_t cycles = (std::max<int64_t>(fieldCount, 0) + Schema::kFieldsPerCycle - 1) / Schema::kFieldsPerCycle;
    if (value.is_number_unsigned())
        return value.get<uint64_t>() < static_cast<uint64_t>(cycles);
    return value.is_number_integer() && value.get<int64_t>() >= 0 && value.get<int64_t>() < cycles;
}

bool IsNoMatchValue(const json& value)
{
    return value == Schema::kNoMatchNextValue || value == Schema::kNoMatchOneFieldValue;
}

bool IsRanges(const json& value)
{
    std::string problem;
    return ReadRangesStrictly(value, problem).has_value();
}

// A preset as the edits write it: its Python text and the output frames it applies to.
bool IsPreset(const std::string& name, const json& value)
{
    if (!PresetNameProblem(name).empty() || !value.is_object() || value.size() != 2)
        return false;
    const auto python = value.find(Schema::kPresetPythonKey);
    const auto ranges = value.find(Schema::kPresetRangesKey);
    return python != value.end() && python->is_string() && ranges != value.end() && IsRanges(*ranges);
}

bool AllElements(const json& value, const std::function<bool(const json&)>& valid)
{
    return value.is_array() && std::all_of(value.begin(), value.end(), valid);
}

std::string Refused(const std::string& member, const char* what)
{
    return std::string("it writes ") + what + " into \"" + member + "\", which no edit of Fieldloom does";
}

// An object member whose keys and values are each checked, set as a whole or a key at a time.
std::string ObjectRule(Kind kind, const std::string& member, const std::string& key, const json* value,
                       const std::function<bool(const std::string&, const json&)>& valid)
{
    if (kind == Kind::SetMember) {
        const bool whole = !value || (value->is_object() && std::all_of(value->items().begin(), value->items().end(),
                                                                        [&](const auto& item) { return valid(item.key(), item.value()); }));
        return whole ? "" : Refused(member, "a value");
    }
    if (kind != Kind::SetKey)
        return Refused(member, "an element");
    return !value || valid(key, *value) ? "" : Refused(member, "a key");
}

} // namespace

std::string ImpossibleEdit(Kind kind, const std::string& member, const std::string& key, const json* value,
                           int64_t fieldCount)
{
    const bool element = kind == Kind::SetElement || kind == Kind::InsertElement || kind == Kind::EraseElement;
    const auto arrayRule = [&](const std::function<bool(const json&)>& valid) -> std::string {
        if (kind == Kind::SetMember)
            return !value || AllElements(*value, valid) ? "" : Refused(member, "a value");
        if (!element)
            return Refused(member, "a key");
        return !value || valid(*value) ? "" : Refused(member, "an element");
    };
    if (member == Schema::kActionsKey)
        return arrayRule(IsActionCode);
    if (member == Schema::kNotesKey)
        return arrayRule(IsNote);
    if (member == Schema::kSceneChangesKey)
        return arrayRule([fieldCount](const json& mark) { return IsFieldOf(mark, fieldCount); });
    if (member == Schema::kReviewedCyclesKey)
        return arrayRule([fieldCount](const json& mark) { return IsCycleOf(mark, fieldCount); });
    if (member == Schema::kNoMatchKey)
        return ObjectRule(kind, member, key, value, [fieldCount](const std::string& frame, const json& choice) {
            return IsOutputFrameKey(frame, fieldCount) && IsNoMatchValue(choice);
        });
    if (member == Schema::kPresetsKey)
        return ObjectRule(kind, member, key, value, IsPreset);
    if (member == Schema::kVideoRangesKey)
        return kind == Kind::SetMember && (!value || IsRanges(*value)) ? "" : Refused(member, "a value");
    if (member == Schema::kAssumedFieldOrderKey) {
        const bool valid = kind == Kind::SetMember &&
                           (!value || *value == Schema::kTopFieldFirstValue || *value == Schema::kBottomFieldFirstValue);
        return valid ? "" : Refused(member, "a value");
    }
    return "it changes \"" + member + "\", which no edit of Fieldloom changes";
}

} // namespace Project
