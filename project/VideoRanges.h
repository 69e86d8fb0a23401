// Cycles that stay video: which cycles the document marks, how many output frames each cycle gives
// and where they start in the output, and the one edit of the mark. The plugin's planner, the output
// strip, the review and the exported script all count a cycle's frames through OutputFramesOfCycle.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"
#include "project/Ranges.h"

namespace Project {

// The cycles the document marks as video (Schema::kVideoRangesKey), read tolerantly: a missing
// member, or a hand-edited one of another kind, marks none; so an older project is all film.
RangeSet VideoCycles(const nlohmann::json& document);

// A cycle's output frames: the first one's number and how many there are, four for a film cycle and
// five for a video one. For a trailing part cycle the count is that of a whole one; the clip's
// length cuts it.
struct CycleOutputFrames {
    int first;
    int count;
    bool operator==(const CycleOutputFrames& other) const { return first == other.first && count == other.count; }
};
CycleOutputFrames OutputFramesOfCycle(const RangeSet& videoCycles, int cycle);

// The cycle an output frame belongs to and its position in that cycle's frames (0 to 3, or 0 to 4).
struct FramePlace {
    int cycle;
    int position;
    bool operator==(const FramePlace& other) const { return cycle == other.cycle && position == other.position; }
};
FramePlace PlaceOfOutputFrame(const RangeSet& videoCycles, int outputFrame);

// What refuses marking cycles as video on a clip of fieldCount fields, as a message; empty when
// nothing does. A video range covers whole cycles of the clip (not its trailing part cycle) and lies
// within one scene: no scene change after its first field.
std::string VideoRangeProblem(const nlohmann::json& document, InclusiveRange cycles, int fieldCount);

// Marks the cycles as video, or as film again; one recorded change of the member.
void SetVideoCycles(DocumentEditor& editor, InclusiveRange cycles, bool video);

} // namespace Project
