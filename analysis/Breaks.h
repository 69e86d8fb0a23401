// Cadence breaks told from plain values: an edit that cuts a film frame to one field leaves an orphan,
// which the best pattern leaves out, so the output weaves clean and nothing else about the cycle looks
// wrong, yet the cadence breaks there and a look is worth it; and which changes of pattern from one
// cycle to the next break a cadence at all.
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

// A cycle and the pattern the cycle before it carries on.
struct PatternChange {
    bool carriedLosesClearly = false; // the carried pattern scores clearly worse than the cycle's best
    bool afterVideo = false;          // the cycle before is video: its pattern is no cadence
};

// Whether the cycle breaks a cadence, so that a look could change the output. Coming out of video
// there was no cadence to break: the film takes up its own, and the video range is looked at once, at
// its start. (A scene cut is no such excuse: a new scene's phase is the user's to check.)
bool BreaksCadence(const PatternChange& change);

} // namespace Analysis
