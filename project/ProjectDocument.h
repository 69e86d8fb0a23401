// The project document: one JSON object holding the user's IVTC decisions. These functions are the
// only edits the tool makes to it, and the reads the views need. They never fail on a document that
// breaks the rules of a valid one (a hand-edited file): reads then say "no value", and edits replace
// only what they write. Member names (kActionsKey, ...) are those of project/Schema.h.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"

namespace Project {

// The default 2:3 cadence at position field mod 10 (Schema::kCadenceCodes and kCadenceNotes).
int DefaultActionCode(int field);
const char* DefaultNote(int field);

// A new document: the five members empty, with the script path recorded, and the format version.
nlohmann::json CreateDocument(const std::string& scriptPath);

// The document's kFormatVersionKey: 0 when it has none (a file written before the member existed,
// which opens as it is), when it is not a whole number, or when the document is not an object.
int64_t FormatVersionOf(const nlohmann::json& document);

// Writes the default cadence's code and note for fields fromField to toField − 1 into kActionsKey
// and kNotesKey (creating the arrays if they are missing or not arrays), overwriting entries already
// there; an array shorter than fromField is first filled up to it with the cadence, so it never has
// holes. A new project calls it with fromField 0 on the fresh document.
void AppendDefaultCadence(nlohmann::json& document, int fromField, int toField);

// How many default-cadence entries FillMissingFields added to each array.
struct CadenceFill {
    int actions = 0;
    int notes = 0;
};

// Gives kActionsKey and kNotesKey an entry for every field below fieldCount, appending the default
// cadence's entries for the fields an array lacks (a script that now yields more fields than when the
// project was created). Entries already present stay as they are, whatever their type. A missing (or
// null) array is created; a member of another type is left as it is, so that nothing the file held is
// lost before the user edits that field. Does nothing to a document that is not an object.
CadenceFill FillMissingFields(nlohmann::json& document, int fieldCount);

// Edits, made through an editor that records them (the workspace's undo and journal), or on a plain
// document (which is what the editor's change list is dropped for). On a document that is not an object (no project yet), and on a negative field or output
// frame (a cycle taken from a hand-edited file), they change nothing.

// Set action: the field's code becomes code, or 8 when it already holds code (numbers compared by
// value, so a stored unsigned 3 or 3.0 equals code 3). An entry that is not a valid code gets code
// itself. Missing entries before the field are filled with the default cadence first, so the array
// never has holes.
void SetAction(DocumentEditor& editor, int field, int code);
void SetAction(nlohmann::json& document, int field, int code);
// Set note: the field's note becomes the given text (missing entries before it filled as above).
void SetNote(DocumentEditor& editor, int field, const std::string& note);
void SetNote(nlohmann::json& document, int field, const std::string& note);
// Toggle scene change: removes the first element equal to field (by value), else appends field. A
// missing kSceneChangesKey, or one that is not an array, becomes [field].
void ToggleSceneChange(DocumentEditor& editor, int field);
void ToggleSceneChange(nlohmann::json& document, int field);
// Toggle no-match handling: removes the member of output frame n's decimal key, else sets it to
// kNoMatchNextValue. Returns true when a kNoMatchKey that was neither an object nor null had to be
// replaced by an object, which then holds only the new member; the caller reports that the old value was lost.
bool ToggleNoMatchHandling(DocumentEditor& editor, int outputFrame);
bool ToggleNoMatchHandling(nlohmann::json& document, int outputFrame);

// What a frame without a match shows: the nearest frame with a match before it (no member), the
// nearest after it (kNoMatchNextValue), or a frame built from its one field (kNoMatchOneFieldValue).
enum class NoMatchChoice { Previous, Next, OneField };
// Cycle no-match choice: Previous becomes Next, Next becomes OneField, OneField (or any other value)
// Previous again, which removes the member. Returns true as ToggleNoMatchHandling does.
bool CycleNoMatchChoice(DocumentEditor& editor, int outputFrame);

// Reads. Each gives no value when the document does not hold a valid one for the field.
bool IsSceneChange(const nlohmann::json& document, int field);
std::optional<int> ActionCode(const nlohmann::json& document, int field); // an integer 0 to 9
std::optional<std::string> Note(const nlohmann::json& document, int field);

// The action code of every field below fieldCount, as the IVTC filter reads them: the entries of
// kActionsKey (an absent member counts as an empty one), and the default cadence's code past its end.
// No value when the member is not an array or an entry below fieldCount holds no code; problem then
// says which (after the member's name: " is not an array", "[4] is not an action code 0-9").
std::optional<std::vector<uint8_t>> StrictActionCodes(const nlohmann::json& document, int fieldCount,
                                                      std::string& problem);
// The same from the stored entries already read, one byte each: kNoActionCode for an entry that holds
// no code (see PlanInput.h).
constexpr uint8_t kNoActionCode = 0xFF;
std::optional<std::vector<uint8_t>> StrictActionCodes(const std::vector<uint8_t>& stored, int fieldCount,
                                                      std::string& problem);

// The action code an entry of kActionsKey holds: any JSON number whose value is an integer 0 to 9
// (3, an unsigned 3 and 3.0 are all code 3: the library reads non-negative integers as unsigned, and
// a file written by another program may hold 3.0); no value for anything else.
std::optional<int> ParseActionCode(const nlohmann::json& entry);
// Whether output frame n, when it has no match, shows the next frame rather than the previous one:
// the kNoMatchKey object holds kNoMatchNextValue at n's decimal key. Any other value, or none, means the
// previous frame; handling must be an object.
bool ShowsNextFrame(const nlohmann::json& handling, int outputFrame);
// The choice the kNoMatchKey object holds for output frame n (handling must be an object); any value
// other than the two named ones is Previous.
NoMatchChoice NoMatchChoiceOf(const nlohmann::json& handling, int outputFrame);
// The same read on the whole document, which may lack the member or hold another kind there.
NoMatchChoice DocumentNoMatchChoice(const nlohmann::json& document, int outputFrame);

// The plain decimal text of an output frame number, the key of kNoMatchKey.
std::string NoMatchKey(int outputFrame);

} // namespace Project
