// The field order the tool assumes for a clip whose frames state none (`_FieldBased` missing or 0,
// as most source filters give for a progressive-flagged file): the user's choice for the project,
// kept in the document, with top field first until the user chooses otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Project {

class DocumentEditor;

// The top-field-first flag a `_FieldBased` value states (2: true, 1: false); no value for 0 or any
// other value, and when the frame has no such property.
std::optional<bool> StatedTopFieldFirst(std::optional<int64_t> fieldBased);

// What a sample of a video's frames state of its field order: how many frames say top field first,
// bottom field first, and nothing.
struct FieldOrderSample {
    int top = 0;
    int bottom = 0;
    int none = 0;
};
FieldOrderSample CountFieldOrders(const std::vector<std::optional<int64_t>>& fieldBasedValues);

// The order a script states for the whole clip when its frames do not agree on one: the one most
// sampled frames state, top field first on a tie and when none states any.
bool MajorityTopFieldFirst(const FieldOrderSample& sample);

// Whether the script must state an order itself: some sampled frame states none, or the frames
// state both (a file flagged one way in some frames and the other in others cannot be split as it
// is: two frames' fields would meet with one parity).
bool ScriptMustStateFieldOrder(const FieldOrderSample& sample);

// The project's choice: top field first unless the document holds the bottom-first value.
bool AssumedTopFieldFirst(const nlohmann::json& document);

// Stores the choice in the document.
void SetAssumedFieldOrder(DocumentEditor& editor, bool topFieldFirst);

// What the document records of the clip it was last open on (Schema::kFieldCountKey,
// kFieldOrderKey); a member that is missing or holds another kind of value is no record.
struct RecordedClip {
    std::optional<int64_t> fieldCount;
    std::optional<bool> topFieldFirst;
};
RecordedClip RecordedClipOf(const nlohmann::json& document);

// Records the clip the project is open on; not an edit (nothing to undo: it is what the script
// gives), and nothing on a document that is not an object.
void RecordClip(nlohmann::json& document, int64_t fieldCount, bool topFieldFirst);

// What the status line says while the choice is in use: the assumption and how to state it in the
// script so the encode separates the fields the same way.
std::string AssumedFieldOrderMessage(bool topFieldFirst);

} // namespace Project
