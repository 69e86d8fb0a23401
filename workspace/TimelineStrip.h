// The timeline's strip: one column per cycle, coloured by its state, or where a pixel covers several
// cycles, by the summary of those cycles, so that drawing costs the pixels, not the cycles.
#pragma once

#include <cstdint>

#include <imgui.h>

#include "navigation/CycleStates.h"
#include "navigation/TimelineView.h"

namespace TimelineStrip {

// The colours, strongest first: a pixel takes the colour of the strongest state among its cycles.
constexpr ImU32 kConflictColor = 0xFF3030E0;   // red
constexpr ImU32 kNoMatchColor = 0xFFC0C0C0;    // silver, as a frozen output frame's border
constexpr ImU32 kEditedColor = 0xFFC08040;     // blue
constexpr ImU32 kDefaultColor = 0xFF4A4A4A;    // grey
constexpr ImU32 kSceneChangeColor = 0xFF0080FF; // orange, as the scene-change bar
constexpr ImU32 kSuspectColor = 0xFF00D0FF;    // yellow
constexpr ImU32 kVideoColor = 0xFFE0A040;      // light blue
constexpr ImU32 kCombedOutputColor = 0xFFFF40FF; // magenta: an output frame combs
constexpr ImU32 kActiveColor = 0xFFFFFFFF;
// Drawn over the states by the timeline panel: the cycles the document keeps as video, and the Shift
// selection.
constexpr ImU32 kKeptVideoColor = 0xA0B040A0; // violet, half see-through
constexpr ImU32 kSelectionColor = 0xC0FFFFFF; // white, a little see-through

ImU32 StateColor(Navigation::CycleBits flags);

// Draws the strip into the rectangle at pos of the given size: the scene changes in a band along the
// top, the states in the middle, the analysis (combed output frames, suspects, video, heat) in a band
// along the bottom, and a marker on the active cycle.
void Draw(ImDrawList& drawList, ImVec2 pos, ImVec2 size, const Navigation::CycleStates& cycles,
          const Navigation::TimelineView& view, int64_t activeCycle);

} // namespace TimelineStrip
