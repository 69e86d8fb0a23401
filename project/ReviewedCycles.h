// The cycles the user marked as reviewed: reading the document's list and the one edit of it. A
// reviewed cycle leaves the cycles that need a look; a hand fix of a cycle marks it too.
#pragma once

#include <cstdint>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"

namespace Project {

// The reviewed cycles below cycleCount, ascending and without repeats, read tolerantly: a missing
// member (an older project) or a hand-edited one of another kind marks none, and elements that are
// no whole cycle number of the clip are skipped.
std::vector<int64_t> ReviewedCycles(const nlohmann::json& document, int64_t cycleCount);

bool IsReviewed(const nlohmann::json& document, int64_t cycle);

// Marks the cycle as reviewed, or takes the mark off; one recorded element change of the member, which
// stays ascending. A member that is no clean ascending array is written anew as one.
void SetReviewed(DocumentEditor& editor, int64_t cycle, bool reviewed);

} // namespace Project
