#include "project/ProjectDocument.h"

#include <array>
#include <cstddef>
#include <cstdint>

namespace Project {
namespace {

using nlohmann::json;

constexpr std::array<int, kFieldsPerCycle> kCadenceCodes{0, 1, 2, 3, 8, 5, 4, 8, 6, 7};
constexpr std::array<const char*, kFieldsPerCycle> kCadenceNotes{"A", "A", "B", "B", "B", "C", "C", "D", "D", "D"};
constexpr int kHighestCode = 9;

// A new document, one member a line; only the parsed value matters, since objects keep their members
// sorted by key whatever order the text gives.
constexpr const char* kDocumentTemplate = R"({
"ivtc_actions": [],
"notes": [],
"scene_changes": [],
"no_match_handling": {},
"project_garbage": {}
})";

constexpr const char* kSceneChangesKey = "scene_changes";
constexpr const char* kNoMatchKey = "no_match_handling";
constexpr const char* kGarbageKey = "project_garbage";
constexpr const char* kScriptFileKey = "script_file";
constexpr const char* kNoMatchValue = "Next";

std::size_t CadencePosition(int field)
{
    return static_cast<std::size_t>((field % kFieldsPerCycle + kFieldsPerCycle) % kFieldsPerCycle);
}

json DefaultCodeEntry(int field)
{
    return static_cast<int64_t>(DefaultActionCode(field));
}

json DefaultNoteEntry(int field)
{
    return DefaultNote(field);
}

// The two per-field arrays, with what the default cadence puts into each.
struct FieldList {
    const char* key;
    json (*defaultEntry)(int field);
};
constexpr FieldList kActions{"ivtc_actions", DefaultCodeEntry};
constexpr FieldList kNotes{"notes", DefaultNoteEntry};

// A stored number equals an integer by value, whatever JSON number form the file used: the library
// reads non-negative integers as unsigned and a hand-written 3.0 as a float.
bool EqualsInteger(const json& value, int64_t number)
{
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<int64_t>() == number;
    case json::value_t::number_unsigned:
        return number >= 0 && value.get<uint64_t>() == static_cast<uint64_t>(number);
    case json::value_t::number_float:
        return value.get<double>() == static_cast<double>(number);
    default:
        return false;
    }
}

// The entry at field of the list, or null when the document holds no such entry.
const json* EntryAt(const json& document, const FieldList& list, int field)
{
    if (field < 0 || !document.is_object())
        return nullptr;
    const auto member = document.find(list.key);
    if (member == document.end() || !member->is_array())
        return nullptr;
    const auto index = static_cast<std::size_t>(field);
    return index < member->size() ? &(*member)[index] : nullptr;
}

// The list's array, replacing a missing member or one of another type: an edit writes an entry,
// which needs an array to go into.
json& ArrayMember(json& document, const FieldList& list)
{
    json& member = document[list.key];
    if (!member.is_array())
        member = json::array();
    return member;
}

// The entry of field in entries, the entries before it filled with the default cadence so that the
// array never has holes.
json& EditableEntry(json& entries, const FieldList& list, int field)
{
    const auto index = static_cast<std::size_t>(field);
    while (entries.size() <= index)
        entries.push_back(list.defaultEntry(static_cast<int>(entries.size())));
    return entries[index];
}

// Gives the list an entry for every field below fieldCount (at least 1); returns how many it added.
// A member of another type is kept as the file had it.
int ExtendToFieldCount(json& document, const FieldList& list, int fieldCount)
{
    json& entries = document[list.key];
    if (entries.is_null())
        entries = json::array();
    if (!entries.is_array())
        return 0;
    const std::size_t before = entries.size();
    EditableEntry(entries, list, fieldCount - 1);
    return static_cast<int>(entries.size() - before);
}

// Edits need an object to write into; a document that is none (there is no project yet) and a
// negative field or frame number (a cycle read from a hand-edited file) leave the document alone.
bool IsEditable(const json& document, int index)
{
    return index >= 0 && document.is_object();
}

} // namespace

int DefaultActionCode(int field)
{
    return kCadenceCodes[CadencePosition(field)];
}

const char* DefaultNote(int field)
{
    return kCadenceNotes[CadencePosition(field)];
}

json CreateDocument(const std::string& scriptPath)
{
    json document = json::parse(kDocumentTemplate);
    document[kGarbageKey][kScriptFileKey] = scriptPath;
    return document;
}

void AppendDefaultCadence(json& document, int fromField, int toField)
{
    if (!IsEditable(document, fromField))
        return;
    for (const FieldList& list : {kActions, kNotes}) {
        json& entries = ArrayMember(document, list);
        for (int field = fromField; field < toField; ++field)
            EditableEntry(entries, list, field) = list.defaultEntry(field);
    }
}

CadenceFill FillMissingFields(json& document, int fieldCount)
{
    if (!IsEditable(document, fieldCount - 1))
        return {};
    return {ExtendToFieldCount(document, kActions, fieldCount), ExtendToFieldCount(document, kNotes, fieldCount)};
}

void SetAction(json& document, int field, int code)
{
    if (!IsEditable(document, field))
        return;
    const bool holdsCode = ActionCode(document, field) == code;
    EditableEntry(ArrayMember(document, kActions), kActions, field) =
        static_cast<int64_t>(holdsCode ? kNoOutputFrame : code);
}

void SetNote(json& document, int field, const std::string& note)
{
    if (!IsEditable(document, field))
        return;
    EditableEntry(ArrayMember(document, kNotes), kNotes, field) = note;
}

void ToggleSceneChange(json& document, int field)
{
    if (!IsEditable(document, field))
        return;
    json& marks = document[kSceneChangesKey];
    if (!marks.is_array()) {
        marks = json::array({static_cast<int64_t>(field)});
        return;
    }
    for (auto mark = marks.begin(); mark != marks.end(); ++mark) {
        if (EqualsInteger(*mark, field)) {
            marks.erase(mark);
            return;
        }
    }
    marks.push_back(static_cast<int64_t>(field));
}

bool ToggleNoMatchHandling(json& document, int outputFrame)
{
    if (!IsEditable(document, outputFrame))
        return false;
    json& handling = document[kNoMatchKey];
    const bool replaced = !handling.is_object() && !handling.is_null();
    if (!handling.is_object())
        handling = json::object();
    const std::string key = NoMatchKey(outputFrame);
    if (handling.erase(key) == 0)
        handling[key] = kNoMatchValue;
    return replaced;
}

bool IsSceneChange(const json& document, int field)
{
    if (field < 0 || !document.is_object())
        return false;
    const auto marks = document.find(kSceneChangesKey);
    if (marks == document.end() || !marks->is_array())
        return false;
    for (const json& mark : *marks) {
        if (EqualsInteger(mark, field))
            return true;
    }
    return false;
}

std::optional<int> ActionCode(const json& document, int field)
{
    const json* entry = EntryAt(document, kActions, field);
    if (!entry)
        return std::nullopt;
    for (int code = 0; code <= kHighestCode; ++code) {
        if (EqualsInteger(*entry, code))
            return code;
    }
    return std::nullopt;
}

std::optional<std::string> Note(const json& document, int field)
{
    const json* entry = EntryAt(document, kNotes, field);
    if (!entry || !entry->is_string())
        return std::nullopt;
    return entry->get<std::string>();
}

std::string NoMatchKey(int outputFrame)
{
    return std::to_string(outputFrame);
}

} // namespace Project
