// Cadence breaks that the decisions mend without a combed frame.
#include "analysis/Breaks.h"

namespace Analysis {

namespace {

// An orphan combs with both neighbours beyond half the way from a right weave to a wrong one (less is
// the picture's own variation, as in a slow pan where right and wrong weaves comb alike), and differs
// from both fields of its parity beside it by at least half as much as a moving field (less may be a
// repeat that a lossy encoder's noise has blurred).
constexpr double kOrphanWeave = 0.5;
constexpr double kOrphanDiff = 0.5;

} // namespace

bool IsOrphan(const LeftOutField& field)
{
    return field.betterWeave > kOrphanWeave && field.nearestDiff >= kOrphanDiff;
}

} // namespace Analysis
