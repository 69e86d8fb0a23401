// The reviewed cycles of a document; see ReviewedCycles.h.
#include "project/ReviewedCycles.h"

#include <algorithm>
#include <limits>

#include "project/Schema.h"

namespace Project {

namespace {

using nlohmann::json;

// A whole, non-negative number as the cycle it names.
bool CycleOf(const json& value, int64_t& cycle)
{
    if (value.is_number_unsigned()) {
        const uint64_t number = value.get<uint64_t>();
        // A number above int64_t's largest would turn negative in the cast below, so it is refused
        // first.
        if (number > static_cast<uint64_t>(std::numeric_limits<int64_t>::max()))
            return false;
        cycle = static_cast<int64_t>(number);
        return true;
    }
    if (!value.is_number_integer())
        return false;
    cycle = value.get<int64_t>();
    return cycle >= 0;
}

const json* Member(const json& document)
{
    if (!document.is_object())
        return nullptr;
    const auto found = document.find(Schema::kReviewedCyclesKey);
    // The pointer refers into the document itself, so it must not be used after an edit of the
    // member.
    return found != document.end() && found->is_array() ? &*found : nullptr;
}

// Whether the member holds only cycle numbers, strictly ascending: the form the edit keeps.
bool IsClean(const json& marks)
{
    // Starting at -1 lets cycle 0 pass as the first mark. The comparison below also refuses
    // repeats, so [3, 3] is not clean.
    int64_t previous = -1;
    for (const json& mark : marks) {
        int64_t cycle = 0;
        if (!CycleOf(mark, cycle) || cycle <= previous)
            return false;
        previous = cycle;
    }
    return true;
}

} // namespace

std::vector<int64_t> ReviewedCycles(const json& document, int64_t cycleCount)
{
    std::vector<int64_t> cycles;
    const json* marks = Member(document);
    if (!marks)
        return cycles;
    for (const json& mark : *marks) {
        int64_t cycle = 0;
        if (CycleOf(mark, cycle) && cycle < cycleCount)
            cycles.push_back(cycle);
    }
    // Marks may be stored in any order and repeated: [7, 2, 7, 40] with a cycleCount of 20 gives
    // 2, 7.
    std::sort(cycles.begin(), cycles.end());
    cycles.erase(std::unique(cycles.begin(), cycles.end()), cycles.end());
    return cycles;
}

bool IsReviewed(const json& document, int64_t cycle)
{
    const json* marks = Member(document);
    if (!marks)
        return false;
    // Every mark is looked at in turn, since a hand-edited list need not be ascending and a binary
    // search could miss the cycle.
    return std::any_of(marks->begin(), marks->end(), [cycle](const json& mark) {
        int64_t marked = 0;
        return CycleOf(mark, marked) && marked == cycle;
    });
}

void SetReviewed(DocumentEditor& editor, int64_t cycle, bool reviewed)
{
    if (!editor.Document().is_object() || cycle < 0)
        return;
    const json* marks = Member(editor.Document());
    if (!marks || !IsClean(*marks)) {
        // Taking a mark off where there is no array changes nothing, so no empty member is
        // created.
        if (!marks && !reviewed)
            return;
        // The largest int64_t serves as the count so that marks beyond the current clip survive
        // the rewrite; only unusable elements and repeats are dropped.
        std::vector<int64_t> cycles = ReviewedCycles(editor.Document(), std::numeric_limits<int64_t>::max());
        const auto at = std::lower_bound(cycles.begin(), cycles.end(), cycle);
        const bool present = at != cycles.end() && *at == cycle;
        if (reviewed && !present)
            cycles.insert(at, cycle);
        else if (!reviewed && present)
            cycles.erase(at);
        // Written even if the cycle was already as wanted, which leaves the member clean, so later
        // edits can change a single element.
        editor.SetMember(Schema::kReviewedCyclesKey, json(cycles));
        return;
    }
    // Ascending, so the place of the cycle is found by halving.
    const auto at = std::lower_bound(marks->begin(), marks->end(), cycle, [](const json& mark, int64_t wanted) {
        // The result of CycleOf can be ignored because IsClean has already accepted every element.
        int64_t marked = 0;
        CycleOf(mark, marked);
        return marked < wanted;
    });
    // The index is where the cycle stands or belongs: in [2, 5, 9], cycle 7 gets 2 and cycle 12
    // gets 3, the end. Inserting there keeps the array ascending.
    const auto index = static_cast<std::size_t>(at - marks->begin());
    int64_t found = -1;
    // The end is tested before the element is read. If the mark is already as wanted, neither
    // branch below runs and no edit is made.
    const bool present = at != marks->end() && CycleOf(*at, found) && found == cycle;
    if (reviewed && !present)
        editor.InsertElement(Schema::kReviewedCyclesKey, index, cycle);
    else if (!reviewed && present)
        editor.EraseElement(Schema::kReviewedCyclesKey, index);
}

} // namespace Project
