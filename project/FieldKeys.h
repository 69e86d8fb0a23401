// Which action code each output-frame key writes over a field slot of the strip.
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

} // namespace Project
