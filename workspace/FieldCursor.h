// The field cursor: a visible focus that Tab and Shift+Tab move over the eleven field cells, so that
// the field keys (1 to 4, A to D, S, G) work without the pointer. The keys act on the field under the
// pointer when there is one, else on the cursor's.
#pragma once

#include <array>

#include <imgui.h>

#include "project/Schema.h"

struct FieldCursor {
    static constexpr int kSlots = Schema::kFieldSlots;
    // The slot the cursor is on; -1 until the first Tab.
    int slot = -1;
    // Where each slot's cell was drawn in the last frame (an empty box where it was not): which cell
    // is under the pointer is known before this frame draws them, while the layout stays as it was.
    std::array<ImVec2, kSlots> cellMin{};
    std::array<ImVec2, kSlots> cellMax{};

    // Tab: step 1, Shift+Tab: step -1, around the eleven slots; the first step starts at an end.
    void Move(int step)
    {
        slot = slot < 0 ? (step > 0 ? 0 : kSlots - 1) : (slot + step + kSlots) % kSlots;
    }
    // The slot whose cell the pointer is over, or -1.
    int SlotUnder(ImVec2 pointer) const
    {
        for (int s = 0; s < kSlots; ++s)
            if (pointer.x >= cellMin[s].x && pointer.y >= cellMin[s].y && pointer.x < cellMax[s].x && pointer.y < cellMax[s].y)
                return s;
        return -1;
    }
};
