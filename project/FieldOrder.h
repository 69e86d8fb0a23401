// The field order the tool assumes for a clip whose frames state none (`_FieldBased` missing or 0,
// as most source filters give for a progressive-flagged file): the user's choice for the project,
// kept in the document, with top field first until the user chooses otherwise.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include <nlohmann/json.hpp>

namespace Project {

class DocumentEditor;

// The top-field-first flag a `_FieldBased` value states (2: true, 1: false); no value for 0 or any
// other value, and when the frame has no such property.
std::optional<bool> StatedTopFieldFirst(std::optional<int64_t> fieldBased);

// The project's choice: top field first unless the document holds the bottom-first value.
bool AssumedTopFieldFirst(const nlohmann::json& document);

// Stores the choice in the document.
void SetAssumedFieldOrder(DocumentEditor& editor, bool topFieldFirst);

// What the status line says while the choice is in use: the assumption and how to state it in the
// script so the encode separates the fields the same way.
std::string AssumedFieldOrderMessage(bool topFieldFirst);

} // namespace Project
