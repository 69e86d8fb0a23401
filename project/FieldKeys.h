// Which action code each output-frame key writes over a field slot of the strip.
#pragma once

namespace Project {

// Slot 10 of the strip shows the first field of the following cycle.
constexpr int kNextCycleSlot = 10;
// What key 4 (output frame 3) writes over slot 10, where 2k + parity would name a frame of the wrong
// cycle.
constexpr int kNextCycleFrame3Code = 9;

// outputFrame is 0 to 3 for keys 1 to 4. Codes 2k and 2k + 1 put a field into output frame k; the
// low bit is the field's parity, which is the slot's since every cycle starts at an even field.
constexpr int ActionCodeForKey(int slot, int outputFrame)
{
    if (outputFrame == 3 && slot == kNextCycleSlot)
        return kNextCycleFrame3Code;
    return 2 * outputFrame + slot % 2;
}

} // namespace Project
