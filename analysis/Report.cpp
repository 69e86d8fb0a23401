// The analysis's words: the progress line, the reasons of a suspect cycle and its one-line summary.
#include "analysis/Report.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "project/RangeText.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Analysis {

// Rate and time left are added only when fieldsPerSecond is above zero, so before a rate is known
// the line ends after the field count and secondsLeft is not read.
std::string ProgressLine(int measured, int total, double fieldsPerSecond, double secondsLeft)
{
    std::string line = std::to_string(measured) + " of " + std::to_string(total) + " fields";
    if (fieldsPerSecond > 0) {
        // The seconds are rounded to a whole number before they are split, so the part after the
        // colon stays below 60: 64.6 becomes 65 and prints as 1:05. Hours are not split off, so
        // 3725 seconds print as 62:05.
        const long left = std::lround(secondsLeft);
        char text[64];
        std::snprintf(text, sizeof text, ", %.0f fields/s, %ld:%02ld left", fieldsPerSecond, left / 60, left % 60);
        line += text;
    }
    return line;
}

namespace {

// "0-1 2-3 5-6 8-9", "-" for none; a frame without a match as "none".
std::string PatternText(int pattern)
{
    // A negative index means no pattern and must be caught before it is cast to an unsigned
    // subscript. An index of zero or more has to lie within Patterns().
    if (pattern < 0)
        return "-";
    std::string text;
    for (const int first : Patterns()[static_cast<std::size_t>(pattern)].first)
        text += (text.empty() ? "" : " ") + (first == kNoPair ? std::string("none") : std::to_string(first) + "-" + std::to_string(first + 1));
    return text;
}

int CycleCount(const ClipAnalysis& analysis)
{
    return static_cast<int>(analysis.cycles.size());
}

} // namespace

// The field range is always a whole cycle, even where the clip ends inside it. The frame range
// comes from videoCycles, because each video cycle before this one shifts the frame numbers by its
// fifth frame.
std::string SuspectLine(int cycle, const CycleAnalysis& analysis, const Project::RangeSet& videoCycles)
{
    const int firstField = cycle * Schema::kFieldsPerCycle;
    const Project::CycleOutputFrames frames = Project::OutputFramesOfCycle(videoCycles, cycle);
    const std::string text = "cycle " + std::to_string(cycle) + " ("
        + Project::RangeText("fields", firstField, firstField + Schema::kFieldsPerCycle - 1) + ", "
        + Project::RangeText("frames", frames.first, frames.first + frames.count - 1) + "): ";
    // The buffer is fixed, and snprintf cuts a longer text instead of overrunning it. The strings
    // from PatternText are temporaries that live until the call ends, so their c_str() pointers
    // must not be kept beyond it.
    char scores[192];
    if (analysis.runnerUp >= 0)
        std::snprintf(scores, sizeof scores, "; best score %.3f (%s), runner-up %.3f (%s), current %.3f", analysis.suggestedScore,
                      PatternText(analysis.suggested).c_str(), analysis.runnerUpScore, PatternText(analysis.runnerUp).c_str(),
                      analysis.currentScore);
    else
        std::snprintf(scores, sizeof scores, "; best score %.3f (%s), current %.3f", analysis.suggestedScore,
                      PatternText(analysis.suggested).c_str(), analysis.currentScore);
    return text + DescribeReasons(analysis.reasons) + scores;
}

std::vector<CycleRange> VideoRanges(const ClipAnalysis& analysis)
{
    std::vector<CycleRange> ranges;
    for (int c = 0; c < CycleCount(analysis); ++c) {
        if (!analysis.cycles[static_cast<std::size_t>(c)].video)
            continue;
        // Cycles are visited in ascending order, so only the last range can grow. Video cycles 3,
        // 4, 5 and 9 give the ranges 3 to 5 and 9 to 9.
        if (!ranges.empty() && ranges.back().last == c - 1)
            ranges.back().last = c;
        else
            ranges.push_back({c, c});
    }
    return ranges;
}

std::string VideoLine(const ClipAnalysis& analysis)
{
    const std::vector<CycleRange> ranges = VideoRanges(analysis);
    if (ranges.empty())
        return "";
    int cycles = 0;
    std::string list;
    for (const CycleRange& range : ranges) {
        // Both ends belong to the range, hence the one added: 10 to 40 is 31 cycles.
        cycles += range.last - range.first + 1;
        list += (list.empty() ? "" : ", ") + Project::RangeNumbers(range.first, range.last);
    }
    return "video: " + std::to_string(cycles) + (cycles == 1 ? " cycle in " : " cycles in ") + std::to_string(ranges.size())
        + (ranges.size() == 1 ? " range: cycles " : " ranges: cycles ") + list;
}

// A suspect inside a video range still counts, wherever it lies in the range. The test for cycle 0
// comes first so that the look at the cycle before never reads index -1.
bool NeedsALook(const ClipAnalysis& analysis, int cycle)
{
    if (cycle < 0 || cycle >= CycleCount(analysis))
        return false;
    const CycleAnalysis& here = analysis.cycles[static_cast<std::size_t>(cycle)];
    return here.IsSuspect() || (here.video && (cycle == 0 || !analysis.cycles[static_cast<std::size_t>(cycle) - 1].video));
}

int LookCount(const ClipAnalysis& analysis)
{
    int count = 0;
    for (int c = 0; c < CycleCount(analysis); ++c)
        count += NeedsALook(analysis, c) ? 1 : 0;
    return count;
}

int NextSuspect(const ClipAnalysis& analysis, int from)
{
    const int count = CycleCount(analysis);
    for (int step = 0; step < count; ++step) {
        // Adding count after the first remainder keeps a negative from in range: with 10 cycles,
        // -1 becomes 9. The search tries from itself first, so a caller stepping onward must pass
        // the cycle after the current one. An empty clip skips the loop, and with it a division by
        // zero.
        const int cycle = ((from + step) % count + count) % count;
        if (NeedsALook(analysis, cycle))
            return cycle;
    }
    return -1;
}

// Starts of video ranges that are not suspects are left out, so this list can be shorter than
// LookCount. The stable sort is what keeps equal doubts in clip order.
std::vector<int> RankedSuspects(const ClipAnalysis& analysis)
{
    std::vector<int> suspects;
    for (int c = 0; c < CycleCount(analysis); ++c)
        if (analysis.cycles[static_cast<std::size_t>(c)].IsSuspect())
            suspects.push_back(c);
    std::stable_sort(suspects.begin(), suspects.end(), [&](int a, int b) {
        return analysis.cycles[static_cast<std::size_t>(a)].doubt > analysis.cycles[static_cast<std::size_t>(b)].doubt;
    });
    return suspects;
}

std::string SummaryLine(const ClipAnalysis& analysis)
{
    return SummaryLine(analysis, LookCount(analysis));
}

std::string SummaryLine(const ClipAnalysis& analysis, int looks)
{
    const int cycles = CycleCount(analysis);
    if (analysis.noCadence)
        return "no cadence found: " + std::to_string(cycles) + (cycles == 1 ? " cycle looks" : " cycles look") + " the same";
    const std::string head = std::to_string(cycles) + (cycles == 1 ? " cycle: " : " cycles: ");
    if (looks == 0)
        return head + "none needs a look";
    // Suspects and video are counted from the analysis itself, not from looks, so the numbers in
    // the brackets need not add up to a count the caller passed in.
    int suspects = 0;
    for (const CycleAnalysis& cycle : analysis.cycles)
        suspects += cycle.IsSuspect() ? 1 : 0;
    const std::string video = VideoLine(analysis);
    std::string what = std::to_string(suspects) + (suspects == 1 ? " suspect" : " suspects");
    // Keeps VideoLine's text up to its list of cycles: "video: 88 cycles in 3 ranges: cycles
    // 10-40" becomes "video: 88 cycles in 3 ranges". The search from 6 passes the colon after
    // "video". This depends on VideoLine's exact wording, so the two must change together.
    if (!video.empty())
        what += ", " + video.substr(0, video.find(':', 6) == std::string::npos ? video.size() : video.find(": cycles"));
    return head + std::to_string(looks) + (looks == 1 ? " needs a look (" : " need a look (") + what + ")";
}

} // namespace Analysis
