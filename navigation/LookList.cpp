// The list of what needs a look, read from the per-cycle store.
#include "navigation/LookList.h"

#include <algorithm>

namespace Navigation {

// Follows the store's kNeedsALook cycles upward from before cycle 0, widens a video hit to its
// whole run, and keeps an entry only if its reasons meet the filter. LookReasonText later words
// those reasons from the same table the reason mask is built from.
std::vector<LookEntry> LookList(const CycleStates& store, CycleBits filter, LookOrder order)
{
    std::vector<LookEntry> entries;
    for (std::optional<int64_t> cycle = store.NextWith(-1, kNeedsALook); cycle; cycle = store.NextWith(*cycle, kNeedsALook)) {
        const CycleBits flags = store.Flags(*cycle);
        LookEntry entry{*cycle, *cycle, static_cast<CycleBits>(flags & kEveryLookReason), store.Heat(*cycle)};
        if (flags & kVideo) {
            entry.reasons = static_cast<CycleBits>(entry.reasons & ~kSuspect);
            while (store.Flags(entry.lastCycle + 1) & kVideo)
                ++entry.lastCycle;
        }
        if (entry.reasons & filter)
            entries.push_back(entry);
    }
    // The walk already yields ascending cycles, so position order needs no sort, and the stable
    // sort leaves equal doubts in cycle order.
    if (order == LookOrder::Doubt)
        std::stable_sort(entries.begin(), entries.end(),
                         [](const LookEntry& a, const LookEntry& b) { return a.doubt > b.doubt; });
    return entries;
}

std::string LookReasonText(CycleBits reasons)
{
    std::string text;
    for (const LookReason& reason : kLookReasonNames)
        if (reasons & reason.bit)
            text += (text.empty() ? "" : ", ") + std::string(reason.name);
    return text;
}

} // namespace Navigation
