// Which action code each output-frame key writes over a field slot of the strip, and back.
#pragma once

#include "project/Schema.h"

namespace Project {

// outputFrame is 0 to 3 for keys 1 to 4. The code's parity is the slot's, since every cycle starts at
// an even field; over the next cycle's first field (slot 10) the key of the last frame writes code 9.
constexpr int ActionCodeForKey(int slot, int outputFrame)
{
    if (outputFrame == Schema::kOutputFramesPerCycle - 1 && slot == Schema::kNextCycleSlot)
        return Schema::kNextCycleFrame3Code;
    return Schema::CodeOf(outputFrame, slot % 2);
}

// The output frame (0 to 3) whose key writes the code, as the user names a decision: code 9 is the
// last frame's key over the next cycle's first field; code 8 and entries that are no code have no
// frame (-1).
constexpr int OutputFrameOfKeyCode(int code)
{
    if (code == Schema::kNextCycleFrame3Code)
        return Schema::kOutputFramesPerCycle - 1;
    return Schema::IsFrameCode(code) ? Schema::OutputFrameOfCode(code) : -1;
}

} // namespace Project
