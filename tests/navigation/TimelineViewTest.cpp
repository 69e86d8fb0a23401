// The timeline's zoom and pan: the limits hold, and the cycle under the pointer stays there.
#include <cmath>

#include <gtest/gtest.h>

#include "navigation/TimelineView.h"

namespace {

using namespace Navigation;

constexpr int64_t kCycles = 65000;
constexpr double kWidth = 1500.0;

TEST(TimelineViewTest, ZoomKeepsTheCycleUnderThePointerWithinTheLimits)
{
    TimelineView view; // the whole clip
    EXPECT_EQ(CycleAt(view, kWidth - 0.001, kCycles, kWidth), kCycles - 1);
    const int64_t under = CycleAt(view, 600.0, kCycles, kWidth);
    for (int step = 0; step < 100; ++step) {
        view = ZoomAround(view, 600.0, 0.8, kCycles, kWidth);
        EXPECT_NEAR(static_cast<double>(CycleAt(view, 600.0, kCycles, kWidth)), static_cast<double>(under), 1.0);
    }
    EXPECT_DOUBLE_EQ(view.cyclesPerPixel, 1.0 / kPixelsPerCycleAtMostZoom);
    for (int step = 0; step < 100; ++step)
        view = ZoomAround(view, 600.0, 1.25, kCycles, kWidth);
    EXPECT_EQ(view, TimelineView{});
}

TEST(TimelineViewTest, PanAndRevealStayInsideTheClip)
{
    TimelineView view{1000.0, 1.0};
    view = Pan(view, 5000.0, kCycles, kWidth);
    EXPECT_EQ(view.firstCycle, 0.0);
    view = Pan(view, -1e9, kCycles, kWidth);
    EXPECT_EQ(view.firstCycle, kCycles - kWidth);
    view = Reveal(view, 10, kCycles, kWidth);
    EXPECT_EQ(view.firstCycle, 10.0);
    view = Reveal(view, 3000, kCycles, kWidth);
    EXPECT_EQ(CycleAt(view, kWidth - 0.001, kCycles, kWidth), 3000);
    // A clip of one cycle fills the strip and cannot be zoomed past it.
    EXPECT_EQ(ZoomAround(TimelineView{}, 10.0, 0.5, 1, kWidth), TimelineView{});
    EXPECT_EQ(CycleAt(TimelineView{}, kWidth - 1.0, 1, kWidth), 0);
}

TEST(TimelineViewTest, APointerFarOffTheStripLandsOnAnEnd)
{
    const TimelineView view{1000.0, 1.0};
    EXPECT_EQ(CycleAt(view, -3.4e38, kCycles, kWidth), 0) << "the library's absent pointer";
    EXPECT_EQ(CycleAt(view, 3.4e38, kCycles, kWidth), kCycles - 1);
    EXPECT_EQ(CycleAt(view, std::nan(""), kCycles, kWidth), 0);
}

} // namespace
