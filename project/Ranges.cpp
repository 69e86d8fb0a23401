// Sets of whole numbers as sorted, disjoint ranges, and their stored form.
#include "project/Ranges.h"

#include <algorithm>
#include <cstdint>
#include <limits>

namespace Project {
namespace {

using nlohmann::json;

// A stored bound: an integer (signed, unsigned or a float without a fraction) from 0 up to int's largest.
std::optional<int> ReadBound(const json& value)
{
    // is_number_integer also holds for unsigned values, so this case comes first and compares as
    // uint64_t before anything is narrowed.
    if (value.is_number_unsigned()) {
        const auto bound = value.get<uint64_t>();
        return bound <= static_cast<uint64_t>(std::numeric_limits<int>::max()) ? std::optional<int>(static_cast<int>(bound))
                                                                                : std::nullopt;
    }
    if (value.is_number_integer()) {
        const auto bound = value.get<int64_t>();
        return bound >= 0 && bound <= std::numeric_limits<int>::max() ? std::optional<int>(static_cast<int>(bound))
                                                                       : std::nullopt;
    }
    if (value.is_number_float()) {
        const double bound = value.get<double>();
        // The range is tested before the cast, because converting a double outside int's range is
        // undefined; NaN fails these comparisons too. 7.0 is read as 7, while 7.5 casts to 7,
        // differs from it and is refused.
        if (bound >= 0 && bound <= std::numeric_limits<int>::max() && static_cast<double>(static_cast<int>(bound)) == bound)
            return static_cast<int>(bound);
    }
    return std::nullopt;
}

std::optional<InclusiveRange> ReadRange(const json& element)
{
    if (!element.is_array() || element.size() != 2)
        return std::nullopt;
    const auto first = ReadBound(element[0]);
    const auto last = ReadBound(element[1]);
    // Equal bounds pass, so [5, 5] is the single number 5; a reversed pair such as [6, 5] is
    // refused, not swapped.
    if (!first || !last || *first > *last)
        return std::nullopt;
    return InclusiveRange{*first, *last};
}

// Sorts and joins overlapping or touching ranges.
RangeSet Normalised(RangeSet ranges)
{
    // Ordering by first alone is enough: ranges with the same first are joined below, whichever
    // comes first.
    std::sort(ranges.begin(), ranges.end(), [](const InclusiveRange& a, const InclusiveRange& b) { return a.first < b.first; });
    RangeSet joined;
    for (const InclusiveRange& range : ranges) {
        // The + 1 also joins ranges that merely touch: 1–3 and 4–6 become 1–6, while 1–3 and 5–6
        // stay apart. It is computed in 64 bits because last may be int's largest value. The
        // larger last is kept, so 2–4 inside 1–9 does not shorten it.
        if (!joined.empty() && static_cast<int64_t>(range.first) <= static_cast<int64_t>(joined.back().last) + 1)
            joined.back().last = std::max(joined.back().last, range.last);
        else
            joined.push_back(range);
    }
    return joined;
}

} // namespace

RangeSet ReadRanges(const json& stored)
{
    RangeSet ranges;
    if (!stored.is_array())
        return ranges;
    for (const json& element : stored)
        if (const auto range = ReadRange(element))
            ranges.push_back(*range);
    return Normalised(std::move(ranges));
}

std::optional<RangeSet> ReadRangesStrictly(const json& stored, std::string& problem)
{
    if (!stored.is_array()) {
        problem = " is not an array of [first, last] pairs";
        return std::nullopt;
    }
    RangeSet ranges;
    for (std::size_t index = 0; index < stored.size(); ++index) {
        const auto range = ReadRange(stored[index]);
        if (!range) {
            // Reading stops at the first bad element. The text starts with the index so that a
            // caller can put the array's name directly before it; on success problem is left
            // untouched.
            problem = "[" + std::to_string(index) + "] is not a pair [first, last] of whole numbers with first <= last";
            return std::nullopt;
        }
        ranges.push_back(*range);
    }
    return Normalised(std::move(ranges));
}

RangeSet WithRange(RangeSet set, InclusiveRange range)
{
    // The new range may overlap or touch any member, so it is simply appended and Normalised
    // restores the order and the joins.
    set.push_back(range);
    return Normalised(std::move(set));
}

RangeSet WithoutRange(const RangeSet& set, InclusiveRange range)
{
    RangeSet kept;
    for (const InclusiveRange& member : set) {
        if (member.last < range.first || member.first > range.last) {
            kept.push_back(member);
            continue;
        }
        // The member overlaps the range here, and what sticks out on either side is kept: 0–9
        // without 3–5 leaves 0–2 and 6–9. A member wholly inside the range leaves nothing. Each
        // test also ensures that the - 1 or + 1 beneath it cannot overflow.
        if (member.first < range.first)
            kept.push_back({member.first, range.first - 1});
        if (member.last > range.last)
            kept.push_back({range.last + 1, member.last});
    }
    return kept;
}

bool Contains(const RangeSet& set, int value)
{
    // Finds the first range that begins after value. As the set is sorted and disjoint, only the
    // range just before that one can hold value; when there is none before it, value lies below
    // the whole set.
    const auto after = std::upper_bound(set.begin(), set.end(), value,
                                        [](int v, const InclusiveRange& range) { return v < range.first; });
    return after != set.begin() && std::prev(after)->Contains(value);
}

int CountBelow(const RangeSet& set, int value)
{
    int count = 0;
    for (const InclusiveRange& range : set) {
        if (range.first >= value)
            break;
        // A range that reaches value or beyond counts only up to value - 1: for 0–4 and 10–14 with
        // value 12, this adds 5 and then 2, giving 7.
        count += std::min(range.last, value - 1) - range.first + 1;
    }
    return count;
}

json RangesJson(const RangeSet& set)
{
    // Starting from an explicit array makes an empty set store as [] and not as null.
    json stored = json::array();
    for (const InclusiveRange& range : set)
        stored.push_back(json::array({static_cast<int64_t>(range.first), static_cast<int64_t>(range.last)}));
    return stored;
}

} // namespace Project
