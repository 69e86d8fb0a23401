// Which cycles the timeline shows: the cycle at its left edge and how many cycles one pixel covers,
// from the whole clip down to kPixelsPerCycleAtMostZoom pixels per cycle. Plain arithmetic, so the
// zoom and pan rules are the same whatever draws the strip.
#pragma once

#include <cstdint>

namespace Navigation {

constexpr double kPixelsPerCycleAtMostZoom = 8.0;

struct TimelineView {
    double firstCycle = 0.0;     // the (fractional) cycle at the left edge
    double cyclesPerPixel = 0.0; // 0 shows the whole clip, whatever the width

    bool operator==(const TimelineView& other) const
    {
        return firstCycle == other.firstCycle && cyclesPerPixel == other.cyclesPerPixel;
    }
};

// The view inside its limits for a strip of width pixels: the zoom between the whole clip and the
// closest, the left edge so that no empty space shows past either end of the clip.
TimelineView Fitted(TimelineView view, int64_t cycleCount, double width);
// Zooms by factor (below 1 closer) keeping the cycle under the pointer (x pixels from the left) there.
TimelineView ZoomAround(TimelineView view, double x, double factor, int64_t cycleCount, double width);
// Moves the strip dx pixels to the right (its content follows the pointer).
TimelineView Pan(TimelineView view, double dx, int64_t cycleCount, double width);
// Moves the view the least so that cycle is on screen.
TimelineView Reveal(TimelineView view, int64_t cycle, int64_t cycleCount, double width);
// The cycle under x pixels from the left, inside the clip.
int64_t CycleAt(const TimelineView& view, double x, int64_t cycleCount, double width);

} // namespace Navigation
