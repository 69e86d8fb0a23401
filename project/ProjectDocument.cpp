// The project document's reads and edits, tolerant of a document that breaks its rules.
#include "project/ProjectDocument.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>

#include "project/DocumentEditor.h"
#include "project/DocumentLists.h"
#include "project/Schema.h"

namespace Project {
namespace {

using nlohmann::json;
using Schema::kFieldsPerCycle;

// C++ gives a remainder the sign of its dividend, so one % would leave a negative field with a
// negative index. Adding a cycle and reducing again brings every field into 0 to 9: 13 gives 3,
// and -3 gives -3, then 7, then 7.
std::size_t CadencePosition(int field)
{
    return static_cast<std::size_t>((field % kFieldsPerCycle + kFieldsPerCycle) % kFieldsPerCycle);
}

// A stored number equals an integer by value, whatever JSON number form the file used: the library
// reads non-negative integers as unsigned and a hand-written 3.0 as a float.
bool EqualsInteger(const json& value, int64_t number)
{
    // Each stored form is compared in its own type. Strings, booleans, null and containers equal
    // no number.
    switch (value.type()) {
    case json::value_t::number_integer:
        return value.get<int64_t>() == number;
    case json::value_t::number_unsigned:
        // The sign is tested before the cast, since -1 cast to unsigned would become the largest
        // 64-bit value and could match a stored one.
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
    // A negative field has to be turned away here, because the cast to size_t below would make it
    // a huge index.
    if (field < 0 || !document.is_object())
        return nullptr;
    const auto member = document.find(list.key);
    if (member == document.end() || !member->is_array())
        return nullptr;
    const auto index = static_cast<std::size_t>(field);
    // The pointer leads into the document itself, so it holds only until the array is next
    // changed.
    return index < member->size() ? &(*member)[index] : nullptr;
}

// The list's array, replacing a missing member or one of another type: an edit writes an entry,
// which needs an array to go into.
json& ArrayMember(json& document, const FieldList& list)
{
    // The lookup inserts a null for a missing key, so a missing member and one of another type
    // take the same path. The document must be an object already, which callers check with
    // IsEditable.
    json& member = document[list.key];
    if (!member.is_array())
        member = json::array();
    return member;
}

// The list's array through the editor, replacing a missing member or one of another type.
void EnsureArray(DocumentEditor& editor, const FieldList& list)
{
    // When the array is already there no edit is made, so the editor is given no change beyond the
    // one the user asked for.
    const auto found = editor.Document().find(list.key);
    if (found == editor.Document().end() || !found->is_array())
        editor.SetMember(list.key, json::array());
}

// Gives the list an entry for every field below fieldCount (at least 1); returns how many it added.
// A member of another type is kept as the file had it.
int ExtendToFieldCount(json& document, const FieldList& list, int fieldCount)
{
    // The inserting lookup gives null for a missing member, which is why the null test below
    // covers both cases.
    json& entries = document[list.key];
    if (entries.is_null())
        entries = json::array();
    if (!entries.is_array())
        return 0;
    const std::size_t before = entries.size();
    // Asking for the last wanted entry also fills the gap before it. With 7 entries and a
    // fieldCount of 10 the entry at 9 is asked for, and the size difference returns 3; an array
    // already long enough returns 0.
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
    return Schema::kCadenceCodes[CadencePosition(field)];
}

const char* DefaultNote(int field)
{
    return Schema::kCadenceNotes[CadencePosition(field)];
}

json CreateDocument(const std::string& scriptPath)
{
    // The JSON library reads a braced list of pairs that each start with a string as an object,
    // not as an array of arrays.
    json document = {{Schema::kActionsKey, json::array()},     {Schema::kNotesKey, json::array()},
                     {Schema::kSceneChangesKey, json::array()}, {Schema::kNoMatchKey, json::object()},
                     {Schema::kGarbageKey, json::object()}};
    document[Schema::kGarbageKey][Schema::kScriptFileKey] = scriptPath;
    document[Schema::kFormatVersionKey] = Schema::kFormatVersion;
    return document;
}

int64_t FormatVersionOf(const json& document)
{
    if (!document.is_object())
        return 0;
    const auto found = document.find(Schema::kFormatVersionKey);
    // The library's integer test accepts signed and unsigned numbers but not floats, so a version
    // stored as 2.0 reads as 0.
    return found != document.end() && found->is_number_integer() ? found->get<int64_t>() : 0;
}

void AppendDefaultCadence(json& document, int fromField, int toField)
{
    if (!IsEditable(document, fromField))
        return;
    // The arrays are created even when toField is not above fromField; the inner loop then writes
    // no entries.
    for (const FieldList& list : {kActions, kNotes}) {
        json& entries = ArrayMember(document, list);
        for (int field = fromField; field < toField; ++field)
            EditableEntry(entries, list, field) = list.defaultEntry(field);
    }
}

CadenceFill FillMissingFields(json& document, int fieldCount)
{
    // Testing the last field rather than the count also turns away a fieldCount of 0, which keeps
    // ExtendToFieldCount's precondition of at least 1.
    if (!IsEditable(document, fieldCount - 1))
        return {};
    // The two lists are extended and counted separately, since a hand-edited file may hold arrays
    // of different lengths.
    return {ExtendToFieldCount(document, kActions, fieldCount), ExtendToFieldCount(document, kNotes, fieldCount)};
}

// Writes one entry without leaving holes. The list must already be an array in the document, as
// at() throws on a missing key, so callers run EnsureArray first. With 3 entries and field 5,
// defaults go in at 3 and 4 and the value is inserted at 5; with 6 entries and field 5, the entry
// at 5 is replaced.
void WriteFieldEntry(DocumentEditor& editor, const FieldList& list, int64_t field, json value)
{
    const json& entries = editor.Document().at(list.key);
    for (auto size = static_cast<int64_t>(entries.size()); size < field; ++size)
        editor.InsertElement(list.key, static_cast<std::size_t>(size), list.defaultEntry(static_cast<int>(size)));
    // The loop has brought the size to at least field, and entries refers to the document's own
    // array, so its size counts the insertions. Equal means the value goes at the end; larger
    // means the entry exists.
    if (static_cast<int64_t>(entries.size()) == field)
        editor.InsertElement(list.key, static_cast<std::size_t>(field), std::move(value));
    else
        editor.SetElement(list.key, static_cast<std::size_t>(field), std::move(value));
}

void SetAction(DocumentEditor& editor, int field, int code)
{
    const json& document = editor.Document();
    if (!IsEditable(document, field))
        return;
    // This is read before the write that would change the answer. A missing or invalid entry gives
    // no value, which equals no code, so a field past the array's end gets code itself even when
    // the default cadence has the same code there.
    const bool holdsCode = ActionCode(document, field) == code;
    EnsureArray(editor, kActions);
    WriteFieldEntry(editor, kActions, field, static_cast<int64_t>(holdsCode ? Schema::kNoOutputFrame : code));
}

void SetNote(DocumentEditor& editor, int field, const std::string& note)
{
    if (!IsEditable(editor.Document(), field))
        return;
    // WriteFieldEntry needs the array to exist. Unlike an action, a note doesn't toggle: giving
    // the same text again leaves that text.
    EnsureArray(editor, kNotes);
    WriteFieldEntry(editor, kNotes, field, note);
}

void ToggleSceneChange(DocumentEditor& editor, int field)
{
    if (!IsEditable(editor.Document(), field))
        return;
    const auto found = editor.Document().find(Schema::kSceneChangesKey);
    if (found == editor.Document().end() || !found->is_array()) {
        editor.SetMember(Schema::kSceneChangesKey, json::array({static_cast<int64_t>(field)}));
        return;
    }
    const json& marks = *found;
    for (std::size_t index = 0; index < marks.size(); ++index) {
        // Only the first match goes, and the loop ends at once because erasing shifts the later
        // indices. With marks [12, 40.0], field 40 erases index 1.
        if (EqualsInteger(marks[index], field)) {
            editor.EraseElement(Schema::kSceneChangesKey, index);
            return;
        }
    }
    // New marks go at the end, so the list is in the order of the edits and not sorted by field.
    editor.InsertElement(Schema::kSceneChangesKey, marks.size(), static_cast<int64_t>(field));
}

namespace {

// Makes kNoMatchKey an object for an edit; true when a value that was neither one nor null was lost.
bool EnsureNoMatchObject(DocumentEditor& editor)
{
    const auto found = editor.Document().find(Schema::kNoMatchKey);
    const bool present = found != editor.Document().end();
    // This is worked out before SetMember, which overwrites the value that found points to. A null
    // counts as nothing lost.
    const bool replaced = present && !found->is_object() && !found->is_null();
    if (!present || !found->is_object())
        editor.SetMember(Schema::kNoMatchKey, json::object());
    return replaced;
}

} // namespace

bool ToggleNoMatchHandling(DocumentEditor& editor, int outputFrame)
{
    if (!IsEditable(editor.Document(), outputFrame))
        return false;
    const bool replaced = EnsureNoMatchObject(editor);
    const std::string key = NoMatchKey(outputFrame);
    // Any member counts here, whatever its value: a frame set to one field goes back to the
    // previous frame, not on to the next. The at() lookup can rely on the object made just above.
    if (editor.Document().at(Schema::kNoMatchKey).contains(key))
        editor.EraseKey(Schema::kNoMatchKey, key);
    else
        editor.SetKey(Schema::kNoMatchKey, key, Schema::kNoMatchNextValue);
    return replaced;
}

bool CycleNoMatchChoice(DocumentEditor& editor, int outputFrame)
{
    if (!IsEditable(editor.Document(), outputFrame))
        return false;
    const bool replaced = EnsureNoMatchObject(editor);
    const std::string key = NoMatchKey(outputFrame);
    // NoMatchChoiceOf needs an object, so the choice is read after EnsureNoMatchObject.
    switch (NoMatchChoiceOf(editor.Document().at(Schema::kNoMatchKey), outputFrame)) {
    // A missing member lands here, and so does one with an unrecognised value, which is then
    // overwritten.
    case NoMatchChoice::Previous:
        editor.SetKey(Schema::kNoMatchKey, key, Schema::kNoMatchNextValue);
        break;
    case NoMatchChoice::Next:
        editor.SetKey(Schema::kNoMatchKey, key, Schema::kNoMatchOneFieldValue);
        break;
    case NoMatchChoice::OneField:
        // Previous is stored as the absence of the key, so the cycle closes by erasing it.
        editor.EraseKey(Schema::kNoMatchKey, key);
        break;
    }
    return replaced;
}

// The overloads on a plain document wrap it in a short-lived editor, so both forms follow the same
// rules.
void SetAction(json& document, int field, int code)
{
    DocumentEditor editor(document);
    SetAction(editor, field, code);
}

void SetNote(json& document, int field, const std::string& note)
{
    DocumentEditor editor(document);
    SetNote(editor, field, note);
}

void ToggleSceneChange(json& document, int field)
{
    DocumentEditor editor(document);
    ToggleSceneChange(editor, field);
}

bool ToggleNoMatchHandling(json& document, int outputFrame)
{
    DocumentEditor editor(document);
    return ToggleNoMatchHandling(editor, outputFrame);
}

bool IsSceneChange(const json& document, int field)
{
    if (field < 0 || !document.is_object())
        return false;
    const auto marks = document.find(Schema::kSceneChangesKey);
    if (marks == document.end() || !marks->is_array())
        return false;
    // The marks are in no guaranteed order and may be of any JSON type, so every one is compared
    // until a match.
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
    return ParseActionCode(*entry);
}

std::optional<std::string> Note(const json& document, int field)
{
    const json* entry = EntryAt(document, kNotes, field);
    if (!entry || !entry->is_string())
        return std::nullopt;
    return entry->get<std::string>();
}

std::optional<std::vector<uint8_t>> StrictActionCodes(const json& document, int fieldCount, std::string& problem)
{
    // Static, because actions below is a reference that may be bound to it.
    static const json kNoActions = json::array();
    const auto member = document.is_object() ? document.find(Schema::kActionsKey) : document.end();
    // A document that is not an object is treated like one without the member, giving the default
    // cadence throughout. A member that is present but null is not an array and fails.
    const json& actions = member == document.end() ? kNoActions : *member;
    if (!actions.is_array()) {
        problem = " is not an array";
        return std::nullopt;
    }
    // Entries at or past fieldCount are not looked at, so an invalid one there does no harm: with
    // 12 entries and a fieldCount of 10, only the first 10 are parsed.
    std::vector<uint8_t> stored(std::min(actions.size(), static_cast<std::size_t>(std::max(fieldCount, 0))));
    for (std::size_t field = 0; field < stored.size(); ++field) {
        const auto code = ParseActionCode(actions[field]);
        // The marker 0xFF lies above the highest code, so the overload below rejects it and names
        // its index.
        stored[field] = code ? static_cast<uint8_t>(*code) : kNoActionCode;
    }
    return StrictActionCodes(stored, fieldCount, problem);
}

std::optional<std::vector<uint8_t>> StrictActionCodes(const std::vector<uint8_t>& stored, int fieldCount,
                                                      std::string& problem)
{
    std::vector<uint8_t> codes(static_cast<std::size_t>(std::max(fieldCount, 0)));
    const std::size_t read = std::min(stored.size(), codes.size());
    for (std::size_t field = 0; field < read; ++field) {
        // Stored bytes 0, 1, 255 with a fieldCount of 5 stop at index 2 with "[2] is not an action
        // code 0-9". On success problem is left untouched.
        if (stored[field] > Schema::kHighestCode) {
            problem = "[" + std::to_string(field) + "] is not an action code 0-" + std::to_string(Schema::kHighestCode);
            return std::nullopt;
        }
        codes[field] = stored[field];
    }
    for (std::size_t field = read; field < codes.size(); ++field)
        codes[field] = static_cast<uint8_t>(DefaultActionCode(static_cast<int>(field)));
    return codes;
}

std::optional<int> ParseActionCode(const json& entry)
{
    switch (entry.type()) {
    case json::value_t::number_integer: {
        const auto value = entry.get<int64_t>();
        // The range is checked in 64 bits before narrowing; 4294967299 cut to 32 bits would pass
        // as 3.
        return value >= 0 && value <= Schema::kHighestCode ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
    }
    case json::value_t::number_unsigned: {
        const auto value = entry.get<uint64_t>();
        return value <= Schema::kHighestCode ? std::optional<int>(static_cast<int>(value)) : std::nullopt;
    }
    case json::value_t::number_float: {
        const double value = entry.get<double>();
        // The range test comes first, so the cast to int is only made on values that fit, and NaN
        // fails it. The floor test then refuses fractions: 3.0 gives 3, 3.5 gives no value.
        if (value >= 0.0 && value <= Schema::kHighestCode && std::floor(value) == value)
            return static_cast<int>(value);
        return std::nullopt;
    }
    default:
        return std::nullopt;
    }
}

bool ShowsNextFrame(const json& handling, int outputFrame)
{
    return NoMatchChoiceOf(handling, outputFrame) == NoMatchChoice::Next;
}

NoMatchChoice NoMatchChoiceOf(const json& handling, int outputFrame)
{
    const auto member = handling.find(NoMatchKey(outputFrame));
    // The type is checked before get_ref, which throws when the value is not a string.
    if (member == handling.end() || !member->is_string())
        return NoMatchChoice::Previous;
    const std::string& value = member->get_ref<const std::string&>();
    if (value == Schema::kNoMatchNextValue)
        return NoMatchChoice::Next;
    return value == Schema::kNoMatchOneFieldValue ? NoMatchChoice::OneField : NoMatchChoice::Previous;
}

NoMatchChoice DocumentNoMatchChoice(const json& document, int outputFrame)
{
    // Supplies the object that NoMatchChoiceOf requires; every other shape of document reads as
    // Previous.
    const auto member = document.is_object() ? document.find(Schema::kNoMatchKey) : document.end();
    if (member == document.end() || !member->is_object())
        return NoMatchChoice::Previous;
    return NoMatchChoiceOf(*member, outputFrame);
}

std::string NoMatchKey(int outputFrame)
{
    // Reads and edits both build the key here, so they agree on its form. Frame 42 is "42"; a
    // hand-written "042" is not found.
    return std::to_string(outputFrame);
}

} // namespace Project
