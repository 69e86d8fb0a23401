// The review view's arithmetic: stepping stops at the clip's ends, film and video frames start where
// their durations put them, the play clock drops frames instead of slowing down, the prefetch follows
// the direction of travel, and the picture is shown 1:1 unless it must shrink.
#include <gtest/gtest.h>

#include <climits>
#include <set>
#include <vector>

#include "navigation/OutputReview.h"

namespace {

using Navigation::OutputTimeline;

// Six cycles, the third and fourth kept as video: film frames 0–7, video frames 8–17, film 18–25.
// Fields at 60000/1001 a second.
OutputTimeline HybridTimeline()
{
    return OutputTimeline{{{2, 3}}, 26, 60000, 1001};
}

// Nanoseconds of n half-fields at 60000/1001 fields a second, rounded up.
int64_t HalfFieldsInNanoseconds(int64_t n)
{
    return (n * 1001 * 1000000000 + 119999) / 120000;
}

TEST(OutputReviewTest, StepsStayInsideTheClip)
{
    const struct {
        const char* what;
        int frame;
        int delta;
        int frameCount;
        int to;
    } cases[] = {
        {"next", 5, 1, 20, 6},
        {"previous", 5, -1, 20, 4},
        {"next at the last frame", 19, 1, 20, 19},
        {"previous at the first frame", 0, -1, 20, 0},
        {"ten on near the end", 15, 10, 20, 19},
        {"ten back near the start", 4, -10, 20, 0},
        {"a delta that would overflow", 10, INT_MAX, 20, 19},
        {"a frame outside a clip that shrank", 40, 1, 20, 19},
        {"no clip", 3, 1, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::StepOutputFrame(c.frame, c.delta, c.frameCount), c.to);
    }
}

// A rebuild that keeps or drops video cycles moves the frames after them: the view stays on the
// frame's cycle and position.
TEST(OutputReviewTest, ARebuiltOutputKeepsTheFrameAtItsPlace)
{
    const Project::RangeSet film;
    const Project::RangeSet video{{2, 3}}; // as HybridTimeline: 26 frames; all film: 24
    const struct {
        const char* what;
        const Project::RangeSet& before;
        const Project::RangeSet& after;
        int frame;
        int frameCount;
        int to;
    } cases[] = {
        {"before the change", film, video, 5, 26, 5},
        {"after cycles that became video", film, video, 17, 26, 19},
        {"inside a cycle that became video", film, video, 9, 26, 9},
        {"a video cycle's fifth frame that became film", video, film, 12, 24, 11},
        {"after cycles that became film", video, film, 19, 24, 17},
        {"unchanged cycles", video, video, 14, 26, 14},
        {"past the end of a clip that shrank", video, film, 25, 22, 21},
        {"no clip", film, film, 3, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::FrameAtSamePlace(c.before, c.after, c.frame, c.frameCount), c.to);
    }
}

TEST(OutputReviewTest, FilmAndVideoFramesStartWhereTheirDurationsPutThem)
{
    const OutputTimeline timeline = HybridTimeline();
    const struct {
        int frame;
        int64_t start;
    } starts[] = {{0, 0}, {1, 5}, {3, 15}, {4, 20}, {8, 40}, {9, 44}, {12, 56}, {13, 60}, {17, 76}, {18, 80}, {25, 115}};
    for (const auto& s : starts)
        EXPECT_EQ(Navigation::FrameStartHalfFields(timeline, s.frame), s.start) << "frame " << s.frame;
    // Each frame is on screen from its start until the next one's.
    for (int frame = 0; frame + 1 < timeline.frameCount; ++frame) {
        EXPECT_EQ(Navigation::FrameAtHalfFields(timeline, Navigation::FrameStartHalfFields(timeline, frame)), frame);
        EXPECT_EQ(Navigation::FrameAtHalfFields(timeline, Navigation::FrameStartHalfFields(timeline, frame + 1) - 1), frame);
    }
    EXPECT_EQ(Navigation::FrameAtHalfFields(timeline, -3), 0);
    EXPECT_EQ(Navigation::FrameAtHalfFields(timeline, INT64_MAX), 25);
    EXPECT_EQ(Navigation::FrameAtHalfFields(OutputTimeline{}, 40), 0) << "no clip";
    EXPECT_EQ(Navigation::FrameTimeText(timeline, 18), "00:00:00.668") << "80 half-fields of 1001/120000 s";
    EXPECT_EQ(Navigation::FrameTimeText(OutputTimeline{{}, 26, 0, 0}, 18), "");
}

TEST(OutputReviewTest, ThePlayClockRunsOnWhateverWasShown)
{
    const OutputTimeline timeline = HybridTimeline();
    const int64_t t0 = 5000;
    const struct {
        const char* what;
        int from;
        int64_t elapsed;
        int due;
    } cases[] = {
        {"at the start", 2, 0, 2},
        {"just before the next film frame", 2, HalfFieldsInNanoseconds(5) - 1, 2},
        {"at the next film frame", 2, HalfFieldsInNanoseconds(5), 3},
        {"a video frame lasts four half-fields", 8, HalfFieldsInNanoseconds(4), 9},
        {"from film into video", 6, HalfFieldsInNanoseconds(10), 8},
        {"from video into film", 16, HalfFieldsInNanoseconds(8), 18},
        {"frames the clock passed are not waited for", 0, HalfFieldsInNanoseconds(57), 12},
        {"past the end the last frame stays", 20, int64_t{3600} * 1000000000, 25},
        {"a clock before the start", 4, -1000, 4},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::DueFrame(timeline, {c.from, t0}, t0 + c.elapsed), c.due);
    }
    EXPECT_EQ(Navigation::DueFrame(OutputTimeline{{}, 26, 0, 0}, {7, t0}, t0 + 1000000000), 7) << "no rate: no play";
}

TEST(OutputReviewTest, TheFrameShownIsTheLatestAtHandUpToTheDueOne)
{
    const struct {
        const char* what;
        int shown;
        int due;
        std::set<int> atHand;
        int show;
    } cases[] = {
        {"the due frame is at hand", 10, 13, {11, 12, 13}, 13},
        {"the due frame is late: the last one before it", 10, 13, {11, 12}, 12},
        {"frames between are dropped", 10, 13, {11, 13}, 13},
        {"nothing new: the shown frame stays", 10, 13, {9, 14}, 10},
        {"nothing due yet", 10, 10, {10, 11}, 10},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::FrameToShow(c.shown, c.due, [&](int f) { return c.atHand.count(f) == 1; }), c.show);
    }
}

TEST(OutputReviewTest, PrefetchGoesAheadInTheDirectionOfTravel)
{
    const struct {
        const char* what;
        int frame;
        int direction;
        int ahead;
        int frameCount;
        std::vector<int> order;
    } cases[] = {
        {"forward", 5, 1, 3, 100, {5, 6, 7, 8, 4}},
        {"back", 5, -1, 3, 100, {5, 4, 3, 2, 6}},
        {"forward near the end", 98, 1, 3, 100, {98, 99, 97}},
        {"back at the start", 0, -1, 3, 100, {0, 1}},
        {"no clip", 0, 1, 3, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::PrefetchOrder(c.frame, c.direction, c.ahead, c.frameCount), c.order);
    }
}

TEST(OutputReviewTest, ThePictureIsShownOneToOneWhenItFitsElseAsLargeAsItFits)
{
    using Navigation::PictureSize;
    const struct {
        const char* what;
        float areaWidth;
        float areaHeight;
        int width;
        int height;
        PictureSize size;
    } cases[] = {
        {"fits: 1:1", 1600, 900, 720, 480, {720, 480}},
        {"exactly fits", 720, 480, 720, 480, {720, 480}},
        {"too wide: the width decides", 960, 900, 1920, 1080, {960, 540}},
        {"too tall: the height decides", 1600, 540, 1920, 1080, {960, 540}},
        {"shrunk to whole pixels", 1000, 1000, 1920, 1080, {1000, 562}},
        {"no area", 0, 900, 720, 480, {0, 0}},
        {"no picture", 1600, 900, 0, 0, {0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::FitPicture(c.areaWidth, c.areaHeight, c.width, c.height), c.size);
    }
}

TEST(OutputReviewTest, TheCaptionSaysWhereTheFrameIsAndWhatItWeaves)
{
    const OutputTimeline timeline = HybridTimeline();
    const struct {
        const char* what;
        int frame;
        std::vector<int64_t> fields;
        const char* freezeLabel;
        const char* caption;
    } cases[] = {
        {"a film frame", 18, {40, 41}, "", "Output frame 18 of 26 \xC2\xB7 00:00:00.668 \xC2\xB7 cycle 4 \xC2\xB7 fields 40 + 41"},
        {"a video frame", 9, {22, 23}, "", "Output frame 9 of 26 \xC2\xB7 00:00:00.368 \xC2\xB7 cycle 2 (video) \xC2\xB7 fields 22 + 23"},
        {"fields not known yet", 0, {}, "", "Output frame 0 of 26 \xC2\xB7 00:00:00.000 \xC2\xB7 cycle 0"},
        {"built from one field", 1, {3, 3}, "1 field", "Output frame 1 of 26 \xC2\xB7 00:00:00.042 \xC2\xB7 cycle 0 \xC2\xB7 field 3 alone"},
        {"no match, frozen", 2, {4, 7}, "1", "Output frame 2 of 26 \xC2\xB7 00:00:00.084 \xC2\xB7 cycle 0 \xC2\xB7 fields 4 + 7 \xC2\xB7 no match: shows frame 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(Navigation::ReviewCaption(timeline, c.frame, c.fields, c.freezeLabel), c.caption);
    }
    EXPECT_EQ(Navigation::ReviewCaption(OutputTimeline{{}, 8, 0, 0}, 5, {10, 11}, ""),
              "Output frame 5 of 8 \xC2\xB7 cycle 1 \xC2\xB7 fields 10 + 11") << "no rate: no time";
}

} // namespace
