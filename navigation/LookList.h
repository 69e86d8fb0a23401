// The list of what needs a look: one entry per cycle of the store's kNeedsALook set (the set , and .
// walk and every count reads), with its reasons and the analysis' doubt, filtered by reason and in
// the order the user picks. Built from the store's bits alone, so that a reason the store gains shows
// in the list once it has a name here.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "navigation/CycleStates.h"

namespace Navigation {

// A reason as the list names it and its filter offers it.
struct LookReason {
    CycleBits bit;
    const char* name;
};
// Every reason for a look, and video, which stands for a range of cycles the analysis finds video.
inline constexpr LookReason kLookReasonNames[] = {
    {kSuspect, "suspect"},
    {kVideo, "video"},
    {kOffPattern, "off its scene's pattern"},
    {kNoMatch, "a frame without a match"},
    {kConflict, "two fields of one parity in a frame"},
    {kCombedOutput, "an output frame combs"},
};

constexpr CycleBits NamedReasons()
{
    CycleBits bits = 0;
    for (const LookReason& reason : kLookReasonNames)
        bits |= reason.bit;
    return bits;
}
static_assert((kLookReasons & ~NamedReasons()) == 0, "every reason for a look needs a name in kLookReasonNames");

// Every named reason: a filter that keeps every entry.
constexpr CycleBits kEveryLookReason = NamedReasons();

struct LookEntry {
    // The cycle the walk visits.
    int64_t cycle = 0;
    // The last cycle the entry stands for: a video range's last cycle, else cycle.
    int64_t lastCycle = 0;
    // Its reasons among kLookReasonNames. The first cycle of a video range gives video in place of
    // suspect: the analysis marks that cycle a suspect only so that the walk visits the range once.
    CycleBits reasons = 0;
    // The analysis' doubt about the cycle, 0 to 1 (its heat); 0 without an analysis.
    float doubt = 0.0f;
};

enum class LookOrder {
    Position, // by cycle
    Doubt,    // the most doubtful first, a tie by cycle
};

// The entries whose reasons share a bit with filter, in the order asked for.
std::vector<LookEntry> LookList(const CycleStates& store, CycleBits filter, LookOrder order);

// "suspect, a frame without a match": the names of the reasons, in kLookReasonNames' order.
std::string LookReasonText(CycleBits reasons);

} // namespace Navigation
