// The field order assumed for a clip that states none: the project's choice and its message.
#include "project/FieldOrder.h"

#include "project/DocumentEditor.h"
#include "project/Schema.h"

namespace Project {

// An empty optional equals neither constant, so a frame without the property, like one with any
// other value, ends as nullopt.
std::optional<bool> StatedTopFieldFirst(std::optional<int64_t> fieldBased)
{
    if (fieldBased == Schema::kFieldBasedTopFirst)
        return true;
    if (fieldBased == Schema::kFieldBasedBottomFirst)
        return false;
    return std::nullopt;
}

// Only the exact bottom-field-first value gives false; an absent or unknown value reads as top
// field first.
bool AssumedTopFieldFirst(const nlohmann::json& document)
{
    if (!document.is_object())
        return true;
    const auto member = document.find(Schema::kAssumedFieldOrderKey);
    return member == document.end() || *member != Schema::kBottomFieldFirstValue;
}

// Writes through the editor as a whole member, the one kind of change ImpossibleEdit accepts for
// this key.
void SetAssumedFieldOrder(DocumentEditor& editor, bool topFieldFirst)
{
    editor.SetMember(Schema::kAssumedFieldOrderKey,
                     topFieldFirst ? Schema::kTopFieldFirstValue : Schema::kBottomFieldFirstValue);
}

// Reads each member on its own: one that is absent or unusable keeps its RecordedClip default
// without affecting the other.
RecordedClip RecordedClipOf(const nlohmann::json& document)
{
    RecordedClip recorded;
    if (!document.is_object())
        return recorded;
    const auto count = document.find(Schema::kFieldCountKey);
    if (count != document.end() && count->is_number_integer())
        recorded.fieldCount = count->get<int64_t>();
    const auto order = document.find(Schema::kFieldOrderKey);
    if (order != document.end() && *order == Schema::kTopFieldFirstValue)
        recorded.topFieldFirst = true;
    else if (order != document.end() && *order == Schema::kBottomFieldFirstValue)
        recorded.topFieldFirst = false;
    return recorded;
}

// Writes the document directly, not through DocumentEditor as SetAssumedFieldOrder does.
void RecordClip(nlohmann::json& document, int64_t fieldCount, bool topFieldFirst)
{
    // Indexing an array or a string by key would throw, and a null would turn into an object.
    if (!document.is_object())
        return;
    document[Schema::kFieldCountKey] = fieldCount;
    document[Schema::kFieldOrderKey] = topFieldFirst ? Schema::kTopFieldFirstValue : Schema::kBottomFieldFirstValue;
}

std::string AssumedFieldOrderMessage(bool topFieldFirst)
{
    return std::string("The script's clip has no field order; assuming ") +
           (topFieldFirst ? "top field first. Set it in the script with core.std.SetFieldBased(clip, 2) (or 1)"
                          : "bottom field first. Set it in the script with core.std.SetFieldBased(clip, 1) (or 2)") +
           " so the encode does the same.";
}

FieldOrderSample CountFieldOrders(const std::vector<std::optional<int64_t>>& fieldBasedValues)
{
    FieldOrderSample sample;
    for (const std::optional<int64_t>& value : fieldBasedValues) {
        const std::optional<bool> top = StatedTopFieldFirst(value);
        // The conditional picks the counter itself, which is then incremented: top, none, top,
        // bottom gives top 2, bottom 1, none 1.
        ++(top ? (*top ? sample.top : sample.bottom) : sample.none);
    }
    return sample;
}

// A tie, also 0 to 0, gives top field first, the same default as AssumedTopFieldFirst.
bool MajorityTopFieldFirst(const FieldOrderSample& sample)
{
    return sample.top >= sample.bottom;
}

// One frame without an order is enough, as is a mix of both; an empty sample gives false.
bool ScriptMustStateFieldOrder(const FieldOrderSample& sample)
{
    return sample.none > 0 || (sample.top > 0 && sample.bottom > 0);
}

} // namespace Project
