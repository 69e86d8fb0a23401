// Cadence breaks that the decisions mend without a combed frame, told from plain values: an edit that
// cuts a film frame to one field leaves an orphan, which the best pattern leaves out, so the output
// weaves clean and nothing else about the cycle looks wrong, yet the cadence breaks there and a look
// is worth it.
#pragma once

namespace Analysis {

// A left-out field's evidence, levelled as the scorer reads it (0 as the scene's right weaves and
// repeats, 1 as its wrong weaves and moving fields).
struct LeftOutField {
    double betterWeave = 0; // the lower comb of its weaves with the fields before and after it
    double nearestDiff = 0; // the lower difference to the field of its parity two before or after it
};

// Whether the field is an orphan of a break: no repeat of a field of its parity, and it combs with
// both its neighbours, so that no frame could have woven it cleanly.
bool IsOrphan(const LeftOutField& field);

} // namespace Analysis
