// Inside the project library: the document's two per-field arrays with what the default cadence puts
// into each, and the one way an edit reaches an entry of them, shared by the document's edits and the
// scene copy.
#pragma once

#include <cstdint>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"

namespace Project {

struct FieldList {
    const char* key;
    nlohmann::json (*defaultEntry)(int field);
};

inline nlohmann::json DefaultCodeEntry(int field)
{
    return static_cast<int64_t>(DefaultActionCode(field));
}

inline nlohmann::json DefaultNoteEntry(int field)
{
    return DefaultNote(field);
}

inline constexpr FieldList kActions{Schema::kActionsKey, DefaultCodeEntry};
inline constexpr FieldList kNotes{Schema::kNotesKey, DefaultNoteEntry};

// The entry of field in entries (an array), the entries before it filled with the default cadence so
// that the array never has holes.
inline nlohmann::json& EditableEntry(nlohmann::json& entries, const FieldList& list, int64_t field)
{
    const auto index = static_cast<std::size_t>(field);
    while (entries.size() <= index)
        entries.push_back(list.defaultEntry(static_cast<int>(entries.size())));
    return entries[index];
}

// Writes entry field of the list through the editor; the list's member must be an array. Entries
// missing before it are first appended with the default cadence, as EditableEntry does.
void WriteFieldEntry(DocumentEditor& editor, const FieldList& list, int64_t field, nlohmann::json value);

} // namespace Project
