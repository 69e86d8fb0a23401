// Which frames the seek check compares, and which of them it finds seeked wrong.
#include <gtest/gtest.h>

#include "video/SeekCheck.h"

namespace {

TEST(SeekCheckTest, ReadsPastTwoGroupsOfPicturesAndSeeksForwardThenBack)
{
    // Only 40 frames of the longest clip are read. The first seek goes to the last frame read, the
    // second back to an earlier one, or to the same one when there are just three; shorter clips
    // get no seeks.
    const struct {
        int frames;
        int inOrder;
        std::vector<int> seekTo;
    } cases[] = {{0, 0, {}}, {2, 2, {}}, {3, 3, {2, 2}}, {10, 10, {9, 6}}, {100000, 40, {39, 21}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.frames);
        const Video::SeekCheckPlan plan = Video::PlanSeekCheck(c.frames);
        EXPECT_EQ(plan.inOrder, c.inOrder);
        EXPECT_EQ(plan.seekTo, c.seekTo);
    }
}

TEST(SeekCheckTest, NamesTheFirstFrameWhoseSeekGaveAnotherPicture)
{
    const Video::SeekCheckPlan plan = Video::PlanSeekCheck(100);
    // Frame n's picture is 1000 + n, so exact seeks to 39 and 21 give 1039 and 1021.
    std::vector<uint64_t> inOrder(40);
    for (size_t n = 0; n < inOrder.size(); ++n)
        inOrder[n] = 1000 + n;
    EXPECT_EQ(Video::FirstFrameSeekedWrong(plan, inOrder, {1039, 1021}), std::nullopt);
    // Both seeks are wrong here; 39 is named because it was sought first, though 21 is lower.
    EXPECT_EQ(Video::FirstFrameSeekedWrong(plan, inOrder, {1041, 1023}), 39) << "two frames late";
    EXPECT_EQ(Video::FirstFrameSeekedWrong(plan, inOrder, {1039, 1023}), 21);
    EXPECT_EQ(Video::FirstFrameSeekedWrong(plan, inOrder, {}), std::nullopt) << "the second copy gave no frames";
}

} // namespace
