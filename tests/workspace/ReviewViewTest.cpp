// The review view in the headless rig on the project's core: V enters on the active cycle's first
// output frame, the keys step and jump over output frames and stop at the ends, V or Escape leaves on
// the cycle of the frame shown; the output is rebuilt to the current decisions; playing follows a fake
// clock, drops the frames the core has not delivered in time, and stops at the end or on Space.
#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/OutputReview.h"
#include "project/ProjectDocument.h"
#include "project/VideoRanges.h"
#include "shell/Keys.h"
#include "tests/rig/DrawDataReader.h"
#include "tests/rig/WorkspaceFixture.h"

namespace {

// 40 telecined frames: 80 fields, 8 cycles. Cycle 2 is kept as video: film frames 0–7, video frames
// 8–12, film frames 13–32.
constexpr int kVideoCycle = 2;
constexpr int kFrameCount = 33;

class ReviewViewTest : public CommandsTest::WorkspaceFixture {
protected:
    void SetUp() override
    {
        folder.AddFile("film.vpy", "clip width=64 height=48 frames=40 field_order=tff\npulldown phase=0\nload_plugin " +
                                       std::string(FIELDLOOM_IVTC_PLUGIN) + "\noutput\n");
        layer->NewProject(folder.Path("film.vpy"));
        ASSERT_NE(layer->m_FieldNode, nullptr);
        layer->ApplyEdit("video", 0, [](Project::DocumentEditor& editor) {
            Project::SetVideoCycles(editor, {kVideoCycle, kVideoCycle}, true);
        });
        layer->m_Review.now = [this] { return now; };
        Frame();
    }

    // Taps the key in a frame of its own, after one that lets the previous tap go.
    void Tap(int key, bool shift = false)
    {
        Frame();
        rig.SetModifiers(false, shift);
        rig.Press({key});
        Frame();
        rig.SetModifiers(false, false);
    }

    // Frames until every request has been answered: what the view asked for is at hand.
    void Settle()
    {
        Frame();
        while (layer->FramesPending()) {
            layer->WaitForFrames();
            Frame();
        }
    }

    // Frames until the output rebuilt in the background is swapped in (bounded, so that one that
    // never comes fails the test rather than hanging it).
    void SettleRebuild()
    {
        for (int frame = 0; frame < 1000 && layer->OutputRebuildPending(); ++frame) {
            layer->WaitForFrames();
            Frame();
        }
        ASSERT_FALSE(layer->OutputRebuildPending());
    }

    // Opens the view on the cycle, with its output current.
    void Enter(int cycle)
    {
        layer->m_ActiveCycle = cycle;
        Tap(Key::V);
        ASSERT_TRUE(layer->m_Review.open);
        SettleRebuild();
    }

    // Nanoseconds from the start of frame `from` to that of frame `to`, on the output's own clock.
    int64_t Between(int from, int to) const
    {
        const Navigation::OutputTimeline timeline = layer->ReviewClip().timeline;
        const int64_t halfFields =
            Navigation::FrameStartHalfFields(timeline, to) - Navigation::FrameStartHalfFields(timeline, from);
        return (halfFields * timeline.fieldRateDen * 1000000000 + 2 * timeline.fieldRateNum - 1) /
               (2 * timeline.fieldRateNum);
    }

    TestRig::ScratchFolder folder;
    int64_t now = 1000;
};

TEST_F(ReviewViewTest, KeysStepOverOutputFramesAndLeaveOnTheCycleOfTheFrame)
{
    const struct {
        const char* what;
        int cycle; // entered from
        int entered;
        std::vector<int> keys;
        int frame;
        int leavesOn;
    } cases[] = {
        {"Right", 3, 13, {Key::RightArrow}, 14, 3},
        {"J", 3, 13, {Key::J}, 14, 3},
        {"Left back into the video cycle", 3, 13, {Key::LeftArrow}, 12, kVideoCycle},
        {"K", 3, 13, {Key::K}, 12, kVideoCycle},
        {"a video cycle's five frames", 2, 8, {Key::RightArrow, Key::RightArrow, Key::RightArrow, Key::RightArrow}, 12, kVideoCycle},
        {"Home", 5, 21, {Key::Home}, 0, 0},
        {"End", 1, 4, {Key::End}, kFrameCount - 1, 7},
        {"Right stops at the last frame", 7, 29, {Key::End, Key::RightArrow}, kFrameCount - 1, 7},
        {"Left stops at the first frame", 0, 0, {Key::LeftArrow}, 0, 0},
        {"PgDn", 3, 13, {Key::PageDown}, 23, 5},
        {"PgDn stops at the end", 6, 25, {Key::PageDown}, kFrameCount - 1, 7},
        {"PgUp", 3, 13, {Key::PageUp}, 3, 0},
        {"PgUp stops at the start", 1, 4, {Key::PageUp}, 0, 0},
    };
    for (const int leaveKey : {Key::V, Key::Escape}) {
        for (const auto& c : cases) {
            SCOPED_TRACE(std::string(c.what) + (leaveKey == Key::V ? ", left with V" : ", left with Escape"));
            Enter(c.cycle);
            EXPECT_EQ(layer->m_Review.frame, c.entered);
            for (const int key : c.keys)
                Tap(key);
            EXPECT_EQ(layer->m_Review.frame, c.frame);
            EXPECT_EQ(layer->m_ActiveCycle, c.cycle) << "the cycle keys do not act in the review view";
            Tap(leaveKey);
            EXPECT_FALSE(layer->m_Review.open);
            EXPECT_EQ(layer->m_ActiveCycle, c.leavesOn);
        }
    }
}

TEST_F(ReviewViewTest, ShowsTheFrameWithItsCaption)
{
    Enter(3);
    Settle();
    ASSERT_NE(layer->m_Review.picture, nullptr);
    const ReviewedClip clip = layer->ReviewClip();
    EXPECT_EQ(layer->m_Review.pictureKey, clip.KeyOf(13));
    // Frame 13 is cycle 3's first film frame: it weaves two of that cycle's fields, one of each parity.
    const std::vector<int64_t>& fields = layer->m_Review.picture->fields;
    ASSERT_EQ(fields.size(), 2u);
    for (const int64_t field : fields) {
        EXPECT_GE(field, 30);
        EXPECT_LE(field, 40);
    }
    EXPECT_NE(fields[0] % 2, fields[1] % 2);
    const std::string text = ViewsTest::WindowText(*rig.DrawData(), "Review");
    EXPECT_NE(text.find("Outputframe13of33"), std::string::npos) << text;
    EXPECT_NE(text.find("cycle3"), std::string::npos) << text;
    EXPECT_NE(text.find("fields" + std::to_string(fields[0]) + "+" + std::to_string(fields[1])), std::string::npos) << text;
    // The picture is drawn 1:1: the window is far larger than 64 × 48.
    const std::optional<ViewsTest::Quad> quad = ViewsTest::ImageQuad(ViewsTest::ReadQuads(*rig.DrawData()),
                                                                     *layer->m_Review.picture->image);
    ASSERT_TRUE(quad);
    EXPECT_FLOAT_EQ(quad->Width(), 64.0f);
    EXPECT_FLOAT_EQ(quad->Height(), 48.0f);
}

TEST_F(ReviewViewTest, TheOutputShownIsTheCurrentDecisions)
{
    ASSERT_TRUE(layer->m_OutputOutOfDate) << "the video edit is not built yet";
    Enter(0);
    EXPECT_FALSE(layer->m_OutputOutOfDate) << "opening rebuilds";
    EXPECT_EQ(layer->m_OutputFrameCount, kFrameCount);
    // An edit while the view is open (as a menu makes one) is shown from the next frame on.
    layer->ApplyEdit("film", 0, [](Project::DocumentEditor& editor) {
        Project::SetVideoCycles(editor, {kVideoCycle, kVideoCycle}, false);
    });
    Frame();
    SettleRebuild();
    EXPECT_FALSE(layer->m_OutputOutOfDate);
    EXPECT_EQ(layer->m_OutputFrameCount, kFrameCount - 1);
    Tap(Key::End);
    EXPECT_EQ(layer->m_Review.frame, kFrameCount - 2);
}

TEST_F(ReviewViewTest, ShiftVStillKeepsTheCycleAsVideo)
{
    layer->m_ActiveCycle = 5;
    Tap(Key::V, true);
    EXPECT_FALSE(layer->m_Review.open);
    EXPECT_TRUE(Project::Contains(Project::VideoCycles(layer->m_Project), 5));
}

TEST_F(ReviewViewTest, PlayingFollowsTheClockAndDropsWhatIsLate)
{
    Enter(0);
    Settle();
    Tap(Key::Space);
    ASSERT_TRUE(layer->m_Review.playing);
    Settle();
    EXPECT_EQ(layer->m_Review.frame, 0) << "no time has passed";

    // A core that keeps up: each frame on time, none dropped.
    for (int frame = 1; frame <= 3; ++frame) {
        now += Between(frame - 1, frame);
        Settle();
        EXPECT_EQ(layer->m_Review.frame, frame);
        EXPECT_EQ(layer->m_Review.pictureKey, layer->ReviewClip().KeyOf(frame));
    }
    EXPECT_EQ(layer->m_Review.framesDropped, 0u);

    // The clock runs 17 frames on in one go, further than anything asked for: the view shows the
    // latest frame at hand at once instead of waiting, and the due one once it is there.
    now += Between(3, 20);
    Frame();
    const int shownAtOnce = layer->m_Review.frame;
    EXPECT_GT(shownAtOnce, 3);
    EXPECT_LE(shownAtOnce, 20);
    Settle();
    EXPECT_EQ(layer->m_Review.frame, 20);
    EXPECT_EQ(layer->m_Review.framesShown + layer->m_Review.framesDropped, 20u) << "each frame shown or dropped once";
    EXPECT_GE(layer->m_Review.framesDropped, 15u);

    // Into the video cycle: its frames come every four half-fields.
    Tap(Key::Space);
    EXPECT_FALSE(layer->m_Review.playing) << "a second Space stops";
    now += Between(0, 10);
    Settle();
    EXPECT_EQ(layer->m_Review.frame, 20) << "stopped";
    Tap(Key::Home);
    for (int i = 0; i < 8; ++i)
        Tap(Key::RightArrow);
    ASSERT_EQ(layer->m_Review.frame, 8);
    Settle();
    Tap(Key::Space);
    now += Between(8, 9);
    Settle();
    EXPECT_EQ(layer->m_Review.frame, 9);
    EXPECT_LT(Between(8, 9), Between(0, 1)) << "a video frame lasts four fifths of a film frame";

    // A step stops playing; the end stops it too.
    Tap(Key::RightArrow);
    EXPECT_FALSE(layer->m_Review.playing);
    Tap(Key::Space);
    now += Between(0, kFrameCount) * 2;
    Settle();
    EXPECT_EQ(layer->m_Review.frame, kFrameCount - 1);
    EXPECT_FALSE(layer->m_Review.playing);
}

} // namespace
