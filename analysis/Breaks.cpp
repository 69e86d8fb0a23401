// Cadence breaks that the decisions mend without a combed frame, and changes of pattern that break one.
#include "analysis/Breaks.h"

namespace Analysis {

namespace {

// An orphan combs with both neighbours beyond half the way from a right weave to a wrong one (less is
// the picture's own variation, as in a slow pan where right and wrong weaves comb alike), and differs
// from both fields of its parity beside it by at least kOrphanDiff of a moving field. That is low:
// the scene's vote on its phase pulls the field after a break toward the repeats of the new phase
// five fields on, so that on a lossy source an orphan's nearer difference reads about a third; a
// field that nearly repeats one of its parity reads less.
constexpr double kOrphanWeave = 0.5;
constexpr double kOrphanDiff = 0.3;

} // namespace

bool IsOrphan(const LeftOutField& field)
{
    return field.betterWeave > kOrphanWeave && field.nearestDiff >= kOrphanDiff;
}

bool BreaksCadence(const PatternChange& change)
{
    return change.carriedLosesClearly && !change.afterVideo;
}

} // namespace Analysis
