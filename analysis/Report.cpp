// The analysis's words: the progress line, the reasons of a suspect cycle and its one-line summary.
#include "analysis/Report.h"

#include <cmath>
#include <cstdio>

#include "project/Schema.h"

namespace Analysis {

std::string ProgressLine(int measured, int total, double fieldsPerSecond, double secondsLeft)
{
    std::string line = std::to_string(measured) + " of " + std::to_string(total) + " fields";
    if (fieldsPerSecond > 0) {
        const long left = std::lround(secondsLeft);
        char text[64];
        std::snprintf(text, sizeof text, ", %.0f fields/s, %ld:%02ld left", fieldsPerSecond, left / 60, left % 60);
        line += text;
    }
    return line;
}

std::string SuspectLine(int cycle, const CycleAnalysis& analysis)
{
    const int firstField = cycle * Schema::kFieldsPerCycle;
    const int firstFrame = cycle * Schema::kOutputFramesPerCycle;
    char text[160];
    std::snprintf(text, sizeof text, "cycle %d (fields %d-%d, frames %d-%d): ", cycle, firstField,
                  firstField + Schema::kFieldsPerCycle - 1, firstFrame, firstFrame + Schema::kOutputFramesPerCycle - 1);
    char scores[96];
    std::snprintf(scores, sizeof scores, "; best score %.3f, current %.3f", analysis.suggestedScore, analysis.currentScore);
    return text + DescribeReasons(analysis.reasons) + scores;
}

int NextSuspect(const ClipAnalysis& analysis, int from)
{
    const int count = static_cast<int>(analysis.cycles.size());
    for (int step = 0; step < count; ++step) {
        const int cycle = ((from + step) % count + count) % count;
        if (analysis.cycles[static_cast<std::size_t>(cycle)].IsSuspect())
            return cycle;
    }
    return -1;
}

} // namespace Analysis
