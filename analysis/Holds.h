// Held pictures: the fields that show the same picture as the field two before them where a scene
// holds its pictures (drawings held for two or three frames, stills longer than a cycle), told from
// the raw differences, and how the scorer reads them. Plain values in and out.
//
// In a scene that holds its pictures most fields repeat the one two before them, whatever the
// cadence, and a lossy encoder's noise makes each of them differ by a little. Read against the few
// fields that change, those differences all look alike, so the cadence's own repeats cannot be told
// from the held fields, and the patterns' costs move with the noise from cycle to cycle: the choice
// would switch between patterns that weave the same pictures. Leaving out a held field loses no
// picture, so each costs (nearly) nothing to drop; every pattern that weaves clean frames is then as
// good as the scene's cadence, which carries on through the hold.
#pragma once

#include <vector>

#include "analysis/Cadence.h"

namespace Analysis {

// Per field: whether it is held, in a scene (bounded by sceneStarts: the document's and the
// suggested scene changes) whose pictures change far more than its held fields differ around it. A
// field without a difference is not held, nor one that does not differ at all (an exact repeat reads
// as one already), nor any field of a scene whose differences are all alike (moving film, where two
// in ten fields repeat; a still or black scene on its own).
std::vector<bool> HeldFields(const std::vector<FieldMeasure>& measures, const std::vector<int>& sceneStarts);

// levelled: the measures as the scorer reads them (differences 0 for a repeat to 1 for a new
// picture); each held field's difference is brought down to a small share of itself, so that it
// reads as a repeat, and the little left lets a cadence that still shows through the noise count.
void ReadHeldFieldsAsRepeats(std::vector<FieldMeasure>& levelled, const std::vector<bool>& held);

} // namespace Analysis
