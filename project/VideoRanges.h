// Cycles that stay video: which cycles the document marks, how many output frames each cycle gives
// and where they start in the output, and the one edit of the mark. The plugin's planner, the output
// strip, the review and the exported script all count a cycle's frames through OutputFramesOfCycle.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "project/DocumentEditor.h"
#include "project/FrameRule.h"
#include "project/Ranges.h"
#include "project/Schema.h"

namespace Project {

// The cycles the document marks as video (Schema::kVideoRangesKey), read tolerantly: a missing
// member, or a hand-edited one of another kind, marks none; so an older project is all film.
RangeSet VideoCycles(const nlohmann::json& document);

// The video cycles as the IVTC filter reads them for a clip of fieldCount fields: no value when the
// member is no array of [first, last] pairs or reaches past the clip's whole cycles (a project made for
// a longer clip); problem then says why, after the member's name.
std::optional<RangeSet> StrictVideoCycles(const nlohmann::json& document, int fieldCount, std::string& problem);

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

// One output frame's place: its cycle and position there, and whether the cycle is video.
struct OutputSlot {
    int cycle;
    int position;
    bool video;
    // The frame's number in the all-film numbering (4 × cycle + position), the key of its no-match
    // choice; a video frame has none.
    int FilmNumber() const { return Schema::kOutputFramesPerCycle * cycle + position; }
};

// Every output frame of a clip with the given codes (one per field), in order: a video cycle's five,
// a film cycle's as many as the frame rule gives it (four, fewer for a trailing part cycle).
template <typename Code>
std::vector<OutputSlot> OutputSlots(const RangeSet& videoCycles, const std::vector<Code>& codes)
{
    std::vector<OutputSlot> slots;
    const int fieldCount = static_cast<int>(codes.size());
    for (int cycle = 0; cycle * Schema::kFieldsPerCycle < fieldCount; ++cycle) {
        const bool video = Contains(videoCycles, cycle);
        const int count = video ? Schema::kVideoFramesPerCycle : FrameCountOfCycle(CycleCodesOf(codes, cycle));
        for (int position = 0; position < count; ++position)
            slots.push_back({cycle, position, video});
    }
    return slots;
}

// What refuses marking cycles as video on a clip of fieldCount fields, as a message; empty when
// nothing does. A video range covers whole cycles of the clip (not its trailing part cycle) and lies
// within one scene: no scene change after its first field.
std::string VideoRangeProblem(const nlohmann::json& document, InclusiveRange cycles, int fieldCount);

// What refuses adding the cycles to the document's video cycles: VideoRangeProblem of every stored
// range the new one joins or touches, so that two ranges marked on each side of a scene change are
// not stored as one range across it. Empty when nothing does.
std::string VideoMarkProblem(const nlohmann::json& document, InclusiveRange cycles, int fieldCount);

// The parts of candidate cycles (the analysis' video cycles, say) that can be kept as video: each range
// cut at the scene changes inside it (a cycle that holds one after its first field stays film) and at
// the clip's last whole cycle, and a part left film when it would join a stored video range across a
// scene change. refused gets a message for every cycle so left film.
RangeSet VideoCyclesToKeep(const nlohmann::json& document, const RangeSet& candidates, int fieldCount,
                           std::vector<std::string>& refused);

// Marks the cycles as video, or as film again; one recorded change of the member.
void SetVideoCycles(DocumentEditor& editor, InclusiveRange cycles, bool video);

} // namespace Project
