// The difference evidence where only a small part of the picture moves: each field's difference to
// the field two before over the whole field, and in its most changed block (the Metrics filter's
// local difference), read together. Plain values in and out.
//
// A small sprite moving over a still picture changes the whole field's mean by less than a lossy
// encoder's noise does (an intra frame sets it for every field of its group of pictures), so a
// repeat reads like any other field; in the sprite's own blocks the change is many times the noise.
// In a dark or evenly moving scene it is the other way round: every block changes a little, and the
// most changed block is merely the noisiest one. So the local differences count only where, in the
// fields around, they stand clearly apart (some fields change far more than the repeats differ), and
// there they are read in place of the whole field's.
#pragma once

#include <vector>

#include "analysis/Cadence.h"

namespace Analysis {

// The measures with each field's local difference in place of its difference (-1, none, where it has
// none), so that the scorer levels them as it levels the differences.
std::vector<FieldMeasure> LocalDiffsAsDiffs(const std::vector<FieldMeasure>& measures);

// How far apart the local differences of the fields from to to (exclusive) stand: the ratio of a
// changing field's (the upper share) to a repeat's (the lowest share); 1 where there are too few.
double LocalSeparation(const std::vector<FieldMeasure>& measures, int from, int to);

// Per field: LocalSeparation over its cycle and the cycle on either side in its scene (the windows
// the scorer levels against). bounds: the scene bounds, sorted, 0 first and the field count last.
std::vector<double> LocalSeparations(const std::vector<FieldMeasure>& measures, const std::vector<int>& bounds);

// How much a field's local difference counts, 0 to 1, for its separation: nothing where its local
// differences stand no further apart than noise does, all where they stand clearly apart.
double LocalShare(double separation);

// levelled: the whole fields' differences as the scorer reads them (0 a repeat, 1 a change);
// levelledLocal: the local ones alike; separations: LocalSeparations. Each field's difference moves
// towards its local one by its LocalShare. A field without either keeps what it has.
void ReadLocalChange(std::vector<FieldMeasure>& levelled, const std::vector<FieldMeasure>& levelledLocal,
                     const std::vector<double>& separations);

} // namespace Analysis
