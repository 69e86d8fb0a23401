// The frame rule: output frame k of a cycle weaves its first field with code 2k and its first with
// code 2k + 1, frame 3 possibly the next cycle's first field with code 9.
#include "project/FrameRule.h"

#include <algorithm>

namespace Project {

CycleFrames FramesOfCycle(const CycleCodes& cycle)
{
    CycleFrames frames;
    for (FramePositions& frame : frames)
        frame = {kNoPosition, kNoPosition};
    // Stops before the next cycle's slot, whose field must not fill this cycle's frames by an
    // ordinary code.
    for (int position = 0; position < std::min(cycle.fieldsInClip, Schema::kFieldsPerCycle); ++position) {
        const int code = cycle.codes[static_cast<std::size_t>(position)];
        if (!Schema::IsFrameCode(code))
            continue;
        int& slot = frames[static_cast<std::size_t>(Schema::OutputFrameOfCode(code))]
                          [static_cast<std::size_t>(Schema::ParityOfCode(code))];
        // Positions rise, so the earliest field with a code keeps the slot; a later duplicate is
        // ignored.
        if (slot == kNoPosition)
            slot = position;
    }
    int& lastFirst = frames[Schema::kOutputFramesPerCycle - 1][0];
    const bool complete = cycle.fieldsInClip >= Schema::kFieldsPerCycle;
    // Frame 3's own field wins over the borrowed one.
    if (lastFirst == kNoPosition && complete && cycle.codes[Schema::kNextCycleSlot] == Schema::kNextCycleFrame3Code)
        lastFirst = Schema::kNextCycleSlot;
    return frames;
}

bool HasMatch(const FramePositions& frame)
{
    // Both absence checks are needed: kNoPosition is -1, so against position 4 the difference of
    // -5 would pass as odd. Comparing with 0 rather than 1 matters because 3 - 4 leaves a
    // remainder of -1.
    return frame[0] != kNoPosition && frame[1] != kNoPosition && (frame[0] - frame[1]) % 2 != 0;
}

int FrameCountOfCycle(const CycleCodes& cycle)
{
    if (cycle.fieldsInClip >= Schema::kFieldsPerCycle)
        return Schema::kOutputFramesPerCycle;
    // Starting at -1 makes the count 0 when no field is assigned; codes 0, 1, 5 give 3, counting
    // frame 1 though it has no fields.
    int lastAssignedFrame = -1;
    for (int position = 0; position < cycle.fieldsInClip; ++position) {
        const int code = cycle.codes[static_cast<std::size_t>(position)];
        if (Schema::IsFrameCode(code))
            lastAssignedFrame = std::max(lastAssignedFrame, Schema::OutputFrameOfCode(code));
    }
    return lastAssignedFrame + 1;
}

} // namespace Project
