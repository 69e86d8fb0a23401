// Sets of whole numbers kept as sorted, disjoint ranges (cycles that stay video, output frames a
// preset applies to), as the document stores them: an array of [first, last] pairs, both included.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace Project {

struct InclusiveRange {
    int first;
    int last;
    int Size() const { return last - first + 1; }
    bool Contains(int value) const { return value >= first && value <= last; }
    bool operator==(const InclusiveRange& other) const { return first == other.first && last == other.last; }
};

using RangeSet = std::vector<InclusiveRange>; // sorted, disjoint, none touching the next

// The set the stored ranges cover: each element a pair of integers 0 <= first <= last, in any order,
// overlapping or not. A hand-edited file's other elements are skipped by the tolerant read; the strict
// one gives no value, and says what is wrong in problem (" is not ..." or "[index] is not ...").
RangeSet ReadRanges(const nlohmann::json& stored);
std::optional<RangeSet> ReadRangesStrictly(const nlohmann::json& stored, std::string& problem);

// The set with range added or taken out.
RangeSet WithRange(RangeSet set, InclusiveRange range);
RangeSet WithoutRange(const RangeSet& set, InclusiveRange range);

bool Contains(const RangeSet& set, int value);
// How many members of the set lie below value.
int CountBelow(const RangeSet& set, int value);

// The array the document stores for the set.
nlohmann::json RangesJson(const RangeSet& set);

} // namespace Project
