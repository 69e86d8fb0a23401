// The words the analysis reports in: a progress line and one line per suspect cycle, shared by the
// command-line tool and the window's status line.
#pragma once

#include <string>

#include "analysis/Cadence.h"

namespace Analysis {

// "12345 of 67890 fields, 812 fields/s, 1:05 left"
std::string ProgressLine(int measured, int total, double fieldsPerSecond, double secondsLeft);

// "cycle 24 (fields 240-249, frames 96-99): the cadence changes; best score 0.150, current 0.150"
std::string SuspectLine(int cycle, const CycleAnalysis& analysis);

// The first suspect cycle at or after from (wrapping round), or -1 when there is none.
int NextSuspect(const ClipAnalysis& analysis, int from);

} // namespace Analysis
