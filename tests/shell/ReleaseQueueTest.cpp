// GPU objects let go during a frame are released only after every frame that may draw them.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shell/ReleaseQueue.h"

namespace {

class ReleaseQueueTest : public ::testing::Test {
protected:
    Walnut::ReleaseQueue queue{2};
    std::vector<std::string> released;

    void Drop(const std::string& name)
    {
        queue.Defer([this, name] { released.push_back(name); });
    }
};

TEST_F(ReleaseQueueTest, WaitsForTheNextSubmittedFrameToFinish)
{
    Drop("image");
    queue.FrameCompleted(0); // an earlier frame of slot 0 finishing proves nothing
    EXPECT_TRUE(released.empty());

    queue.FrameSubmitted(0);
    queue.FrameCompleted(1);
    EXPECT_TRUE(released.empty());

    queue.FrameCompleted(0);
    EXPECT_EQ(released, std::vector<std::string>{"image"});
}

TEST_F(ReleaseQueueTest, FramesThatWereNeverSubmittedHoldReleasesBack)
{
    Drop("first");
    queue.FrameSubmitted(0);
    Drop("second"); // during a frame that was skipped (window minimised or swap chain out of date)
    queue.FrameCompleted(0);
    EXPECT_EQ(released, std::vector<std::string>{"first"});

    queue.FrameSubmitted(1);
    queue.FrameCompleted(1);
    EXPECT_EQ(released, (std::vector<std::string>{"first", "second"}));
}

TEST_F(ReleaseQueueTest, ReleaseAllRunsEverythingOnce)
{
    Drop("in flight");
    queue.FrameSubmitted(1);
    Drop("unsubmitted");
    queue.ReleaseAll();
    EXPECT_EQ(released, (std::vector<std::string>{"in flight", "unsubmitted"}));
    queue.ReleaseAll();
    queue.FrameCompleted(1);
    EXPECT_EQ(released.size(), 2u);
}

TEST_F(ReleaseQueueTest, AReleaseThatDropsMoreDefersThemToALaterFrame)
{
    queue.Defer([this] {
        released.push_back("outer");
        Drop("inner");
    });
    queue.FrameSubmitted(0);
    queue.FrameCompleted(0);
    EXPECT_EQ(released, std::vector<std::string>{"outer"});
    queue.FrameSubmitted(0);
    queue.FrameCompleted(0);
    EXPECT_EQ(released, (std::vector<std::string>{"outer", "inner"}));
}

} // namespace
