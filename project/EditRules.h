// Which changes the tool's own edits make: the members they write, by which kind of change, and the
// values each may hold. A journal is replayed onto a saved project only when every value of every
// record passes, so a journal from elsewhere can neither rewrite the script path nor put a value into
// the document that no edit makes (a code 99, a string for the codes, a deeply nested value). A new
// editable member gets its rule here.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "project/ChangeList.h"

namespace Project {

// Empty when an edit of the tool could write the value (null: the element, key or member removed)
// into the member by that kind of change, in a project of fieldCount fields; else why not, for a
// message that quotes no value.
std::string ImpossibleEdit(ChangeList::Kind kind, const std::string& member, const std::string& key,
                           const nlohmann::json* value, int64_t fieldCount);

} // namespace Project
