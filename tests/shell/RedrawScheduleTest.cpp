// The frame loop draws for a reason and a few settling frames after it, and otherwise waits.
#include <gtest/gtest.h>

#include <thread>

#include "shell/RedrawSchedule.h"

namespace {

using Walnut::RedrawSchedule;

// Draws frames while they are due (without input going on) and returns how many were drawn.
int DrawWhileDue(RedrawSchedule& schedule)
{
    int frames = 0;
    while (schedule.FrameDue(false) && frames < 100) {
        schedule.FrameStarted();
        ++frames;
    }
    return frames;
}

TEST(RedrawScheduleTest, DrawsTheStartAndEachEventWithItsSettlingFramesThenWaits)
{
    RedrawSchedule schedule;
    EXPECT_EQ(DrawWhileDue(schedule), RedrawSchedule::kSettleFrames);
    EXPECT_FALSE(schedule.FrameDue(false));

    schedule.EventHandled();
    schedule.EventHandled();
    EXPECT_EQ(DrawWhileDue(schedule), RedrawSchedule::kSettleFrames) << "events between two frames are one reason";
}

TEST(RedrawScheduleTest, InputGoingOnKeepsFramesComing)
{
    RedrawSchedule schedule;
    DrawWhileDue(schedule);
    for (int frame = 0; frame < 10; ++frame) {
        ASSERT_TRUE(schedule.FrameDue(true));
        schedule.FrameStarted();
    }
    EXPECT_FALSE(schedule.FrameDue(false));
}

TEST(RedrawScheduleTest, ARequestFromAnotherThreadIsDrawn)
{
    RedrawSchedule schedule;
    DrawWhileDue(schedule);
    std::thread([&schedule] { schedule.Request(); }).join();
    EXPECT_EQ(DrawWhileDue(schedule), RedrawSchedule::kSettleFrames);
    // A request made while its frames are drawn is not lost.
    schedule.Request();
    schedule.FrameStarted();
    schedule.Request();
    EXPECT_EQ(DrawWhileDue(schedule), RedrawSchedule::kSettleFrames);
}

} // namespace
