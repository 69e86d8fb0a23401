// Which fields make each output frame of a cycle, and how many output frames a cycle gives: the one
// statement of the rule that the IVTC filter's planner, the cadence analysis, the per-cycle states of
// the timeline and the tests all follow, so that what the tool shows and what the filter outputs
// cannot part.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

#include "project/Schema.h"

namespace Project {

// A field that is not in the clip, or whose entry is not an action code.
constexpr int kNoCode = -1;
// The position of a frame's field where it has none.
constexpr int kNoPosition = -1;

// What the rule reads of one cycle: the codes of its ten fields at positions 0 to 9 and of the next
// cycle's first field at position 10 (Schema::kNextCycleSlot), kNoCode where there is none, and how
// many of its ten fields the clip has (fewer than ten only for the clip's short last cycle, which has
// no next cycle). Positions the clip does not have are not read.
struct CycleCodes {
    std::array<int, Schema::kFieldSlots> codes{};
    int fieldsInClip = 0;
};

// The cycle's codes out of a clip's codes, one entry per field (any integer type); fields past the
// end are absent.
template <typename Code>
CycleCodes CycleCodesOf(const std::vector<Code>& clipCodes, int64_t cycle)
{
    CycleCodes cycleCodes;
    const int64_t base = cycle * Schema::kFieldsPerCycle;
    const int64_t size = static_cast<int64_t>(clipCodes.size());
    for (int position = 0; position < Schema::kFieldSlots; ++position) {
        const int64_t field = base + position;
        cycleCodes.codes[static_cast<std::size_t>(position)]
            = field >= 0 && field < size ? static_cast<int>(clipCodes[static_cast<std::size_t>(field)]) : kNoCode;
        if (position < Schema::kFieldsPerCycle && field >= 0 && field < size)
            ++cycleCodes.fieldsInClip;
    }
    return cycleCodes;
}

// The two positions that output frame k weaves, indexed by the low bit of their code: [0] is the
// first field with code 2k, or for frame 3 without one the next cycle's first field when its code is
// 9; [1] is the first field with code 2k + 1. kNoPosition where there is no such field.
using FramePositions = std::array<int, 2>;
using CycleFrames = std::array<FramePositions, Schema::kOutputFramesPerCycle>;

CycleFrames FramesOfCycle(const CycleCodes& cycle);

// Whether the frame has a pair to weave: both fields, at positions of different parity (fields of one
// parity are both top or both bottom fields).
bool HasMatch(const FramePositions& frame);

// How many output frames the cycle gives: four for a complete cycle; the clip's short last cycle gives
// frames up to the last one that any of its fields is put into (none when no field is).
int FrameCountOfCycle(const CycleCodes& cycle);

} // namespace Project
