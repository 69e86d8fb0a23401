// The timeline's zoom and pan rules: which cycles its pixels cover.
#include "navigation/TimelineView.h"

#include <algorithm>
#include <cmath>

namespace Navigation {
namespace {

// An empty clip counts as one cycle and a strip without width as one pixel, which keeps the scale
// finite and above zero.
double WholeClip(int64_t cycleCount, double width)
{
    return static_cast<double>(std::max<int64_t>(1, cycleCount)) / std::max(1.0, width);
}

double Scale(const TimelineView& view, int64_t cycleCount, double width)
{
    return view.cyclesPerPixel > 0.0 ? view.cyclesPerPixel : WholeClip(cycleCount, width);
}

} // namespace

TimelineView Fitted(TimelineView view, int64_t cycleCount, double width)
{
    const double whole = WholeClip(cycleCount, width);
    // A clip too short to fill the strip at the closest zoom fills it at its own.
    const double closest = std::min(whole, 1.0 / kPixelsPerCycleAtMostZoom);
    // Reaching the whole clip is stored as 0, not as the current scale, so the view keeps showing
    // everything when the width changes.
    if (view.cyclesPerPixel <= 0.0 || view.cyclesPerPixel >= whole)
        return TimelineView{0.0, 0.0};
    view.cyclesPerPixel = std::max(view.cyclesPerPixel, closest);
    // With 1000 cycles, 500 pixels and 0.5 cycles per pixel, 250 cycles show and the left edge
    // stops at 750.
    const double lastLeftEdge = static_cast<double>(cycleCount) - std::max(1.0, width) * view.cyclesPerPixel;
    view.firstCycle = std::clamp(view.firstCycle, 0.0, std::max(0.0, lastLeftEdge));
    return view;
}

TimelineView ZoomAround(TimelineView view, double x, double factor, int64_t cycleCount, double width)
{
    view = Fitted(view, cycleCount, width);
    const double scale = Scale(view, cycleCount, width);
    const double underPointer = view.firstCycle + x * scale;
    const double closest = std::min(WholeClip(cycleCount, width), 1.0 / kPixelsPerCycleAtMostZoom);
    // Limited before the left edge is worked out; otherwise Fitted would change the scale
    // afterwards and the cycle under the pointer would slip.
    const double zoomed = std::max(scale * factor, closest);
    return Fitted(TimelineView{underPointer - x * zoomed, zoomed}, cycleCount, width);
}

TimelineView Pan(TimelineView view, double dx, int64_t cycleCount, double width)
{
    view = Fitted(view, cycleCount, width);
    if (view.cyclesPerPixel <= 0.0)
        return view;
    view.firstCycle -= dx * view.cyclesPerPixel;
    return Fitted(view, cycleCount, width);
}

TimelineView Reveal(TimelineView view, int64_t cycle, int64_t cycleCount, double width)
{
    view = Fitted(view, cycleCount, width);
    if (view.cyclesPerPixel <= 0.0)
        return view;
    // A cycle cut by the right edge counts as hidden: with 50 cycles shown from 100, cycle 160
    // moves the edge to 111.
    const double shown = std::max(1.0, width) * view.cyclesPerPixel;
    const double c = static_cast<double>(cycle);
    if (c < view.firstCycle)
        view.firstCycle = c;
    else if (c + 1.0 > view.firstCycle + shown)
        view.firstCycle = c + 1.0 - shown;
    return Fitted(view, cycleCount, width);
}

int64_t CycleAt(const TimelineView& view, double x, int64_t cycleCount, double width)
{
    const double cycle = std::floor(view.firstCycle + x * Scale(view, cycleCount, width));
    const int64_t last = std::max<int64_t>(0, cycleCount - 1);
    // Clamped before it becomes an integer: a pointer far off the strip (the library reports an absent
    // pointer at -FLT_MAX) or no number at all lands on an end, never outside int64_t.
    if (!(cycle > 0.0))
        return 0;
    return cycle >= static_cast<double>(last) ? last : static_cast<int64_t>(cycle);
}

} // namespace Navigation
