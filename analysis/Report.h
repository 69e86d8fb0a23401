// The words the analysis reports in and the cycles it asks the user to look at: a progress line, the
// summary, one line per suspect cycle, the video ranges, shared by the command-line tool and the
// window. The cycles that need a look (the walk) and their count are one set, NeedsALook.
#pragma once

#include <string>
#include <vector>

#include "analysis/Cadence.h"
#include "project/Ranges.h"

namespace Analysis {

// "12345 of 67890 fields, 812 fields/s, 1:05 left"
std::string ProgressLine(int measured, int total, double fieldsPerSecond, double secondsLeft);

// "cycle 24 (fields 240–249, frames 96–99): the cadence changes; best score 0.150 (0-1 2-3 5-6 8-9),
// runner-up 0.900 (1-2 3-4 6-7 9-10), current 0.150"; the frames are counted with the video cycles'
// five each.
std::string SuspectLine(int cycle, const CycleAnalysis& analysis, const Project::RangeSet& videoCycles);

// Runs of video cycles, first and last cycle.
struct CycleRange {
    int first = 0;
    int last = 0;
    bool operator==(const CycleRange& other) const { return first == other.first && last == other.last; }
};
std::vector<CycleRange> VideoRanges(const ClipAnalysis& analysis);
// "video: 88 cycles in 3 ranges: cycles 10-40, 55-80, 91-99", empty without video.
std::string VideoLine(const ClipAnalysis& analysis);

// Whether the walk visits the cycle: a suspect, or the first cycle of a video range (a range is
// looked at once, at its start).
bool NeedsALook(const ClipAnalysis& analysis, int cycle);
int LookCount(const ClipAnalysis& analysis);
// The first cycle that needs a look at or after from (wrapping round), or -1 when there is none.
int NextSuspect(const ClipAnalysis& analysis, int from);
// The suspect cycles, the most doubtful first (ties in clip order).
std::vector<int> RankedSuspects(const ClipAnalysis& analysis);

// One line for the end of an analysis: "184 cycles: 12 need a look (9 suspects, video: 12 cycles in 3
// ranges)", "184 cycles: none needs a look", or for a clip whose measures are all alike "no cadence
// found: 184 cycles look the same".
std::string SummaryLine(const ClipAnalysis& analysis);
// The same with the count of cycles that need a look given: the window's, whose walk also takes in
// the document's own reasons and leaves out the cycles the user reviewed.
std::string SummaryLine(const ClipAnalysis& analysis, int looks);

} // namespace Analysis
