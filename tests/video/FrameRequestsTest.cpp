// The rules of the asynchronous frame requests over plain values: which results still count, what the
// picture cache keeps within its budget, and what is asked for next.
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <vector>

#include "project/Schema.h"
#include "video/FrameRequests.h"

namespace {

using Video::Clip;
using Video::FrameKey;

// All the cache knows of a picture is its size.
struct SizedPicture {
    // A plain number stands in for the pixels, so the tests can use pictures of any size without
    // allocating them.
    size_t bytes;
    size_t Bytes() const { return bytes; }
};
using PictureCache = Video::PictureCache<SizedPicture>;

std::shared_ptr<const SizedPicture> PictureOf(size_t bytes)
{
    return std::make_shared<SizedPicture>(SizedPicture{bytes});
}

TEST(GenerationsTest, ALoadOrRebuildMakesEveryEarlierResultOfThatClipStale)
{
    Video::Generations generations;
    // Generation 0 means that there is no clip, so a key that carries it must not match even
    // before the first Renew.
    EXPECT_FALSE(generations.IsCurrent({0, Clip::Fields, 0})) << "no clip was ever made";

    const uint64_t fields = generations.Renew(Clip::Fields);
    const uint64_t output = generations.Renew(Clip::Output);
    EXPECT_NE(fields, output) << "two nodes never share a generation";
    const FrameKey field{fields, Clip::Fields, 3};
    const FrameKey frame{output, Clip::Output, 3};
    EXPECT_TRUE(generations.IsCurrent(field));
    EXPECT_TRUE(generations.IsCurrent(frame));
    // The number is current, but for the field clip; the check has to compare the clip as well as
    // the generation.
    EXPECT_FALSE(generations.IsCurrent({fields, Clip::Output, 3})) << "a generation names one clip";

    // Only the output clip gets a new generation, so results for fields that are still on their
    // way remain usable after a rebuild.
    generations.Renew(Clip::Output); // a rebuild
    EXPECT_FALSE(generations.IsCurrent(frame));
    EXPECT_TRUE(generations.IsCurrent(field)) << "a rebuild keeps the field clip";

    generations.Renew(Clip::Fields); // a load
    generations.Renew(Clip::Output);
    EXPECT_FALSE(generations.IsCurrent(field));
}

TEST(PictureCacheTest, KeepsTheMostRecentlyUsedPicturesWithinItsBudget)
{
    // The budget holds exactly three pictures of 100 bytes, so the fourth insert has to push one
    // out.
    PictureCache cache(300);
    const FrameKey a{1, Clip::Fields, 0}, b{1, Clip::Fields, 1}, c{1, Clip::Fields, 2}, d{1, Clip::Output, 0};
    cache.Insert(a, PictureOf(100));
    cache.Insert(b, PictureOf(100));
    cache.Insert(c, PictureOf(100));
    EXPECT_EQ(cache.Bytes(), 300u);
    // Find counts as a use and changes the order, from the least recently used, to b, c, a.
    // Without it the insert of d would drop a instead of b.
    EXPECT_NE(cache.Find(a), nullptr); // a is now the most recently used, b the least
    cache.Insert(d, PictureOf(100));
    EXPECT_FALSE(cache.Contains(b));
    EXPECT_TRUE(cache.Contains(a));
    EXPECT_TRUE(cache.Contains(c));
    EXPECT_EQ(cache.Bytes(), 300u);

    // Touch marks a picture as used without fetching it. The order becomes a, d, c, so d is the
    // one to go when a grows; otherwise it would have been c.
    cache.Touch(c);
    // Replacing takes off the old 100 bytes before adding 200, which makes 400 in total. Dropping
    // d brings that back to 300, held by c and a.
    cache.Insert(a, PictureOf(200)); // replaced, not counted twice; d goes to make room
    EXPECT_EQ(cache.Count(), 2u);
    EXPECT_EQ(cache.Bytes(), 300u);
    EXPECT_FALSE(cache.Contains(d));

    const FrameKey huge{1, Clip::Output, 9};
    // At 1000 bytes against a budget of 300, dropping all the others is still not enough, and
    // eviction must stop before the picture just inserted.
    cache.Insert(huge, PictureOf(1000));
    EXPECT_EQ(cache.Count(), 1u) << "the newest picture stays even when it alone passes the budget";
    EXPECT_NE(cache.Find(huge), nullptr);
}

TEST(PictureCacheTest, SharesItsBudgetWithPicturesHeldElsewhereDownToWhatItKeeps)
{
    PictureCache cache(500);
    for (int32_t n = 0; n < 5; ++n)
        cache.Insert({1, Clip::Fields, n}, PictureOf(100));
    // The first argument is what is held elsewhere, the second what the cache may keep in any
    // case. 500 - 200 leaves 300 bytes, so the two oldest pictures, fields 0 and 1, go at once.
    cache.ShareBudget(200, 100);
    EXPECT_EQ(cache.Bytes(), 300u) << "the least recently used make room for what is held elsewhere";
    EXPECT_FALSE(cache.Contains({1, Clip::Fields, 1}));
    EXPECT_TRUE(cache.Contains({1, Clip::Fields, 2}));
    EXPECT_EQ(cache.Budget(), 500u) << "the budget the window is planned with stays";

    // 500 - 450 would leave only 50 bytes, so the floor of 200 applies and two pictures stay.
    cache.ShareBudget(450, 200);
    EXPECT_EQ(cache.Bytes(), 200u) << "never below what it keeps";
    cache.Insert({1, Clip::Fields, 9}, PictureOf(100));
    EXPECT_EQ(cache.Bytes(), 200u) << "an insert makes the same room";
    EXPECT_TRUE(cache.Contains({1, Clip::Fields, 9}));

    // Two pictures are left from before, and three more fill the 500 bytes exactly, so nothing is
    // dropped.
    cache.ShareBudget(0, 0);
    for (int32_t n = 10; n < 13; ++n)
        cache.Insert({1, Clip::Fields, n}, PictureOf(100));
    EXPECT_EQ(cache.Bytes(), 500u) << "the whole budget again once nothing is held elsewhere";
}

TEST(PictureCacheTest, KeepsNoMoreThanItsNumberOfPicturesHoweverSmallTheyAre)
{
    // The budget is far too large to matter here, which leaves the number of pictures as the only
    // limit. The loop runs to the maximum inclusive and so inserts one picture too many.
    PictureCache cache(size_t{1} << 40);
    for (int32_t n = 0; n <= static_cast<int32_t>(Video::kMaxCachedPictures); ++n)
        cache.Insert({1, Clip::Fields, n}, PictureOf(1));
    EXPECT_EQ(cache.Count(), Video::kMaxCachedPictures);
    EXPECT_FALSE(cache.Contains({1, Clip::Fields, 0})) << "the least recently used goes";
    EXPECT_TRUE(cache.Contains({1, Clip::Fields, 1}));
}

TEST(PictureCacheTest, DropsThePicturesOfReplacedClips)
{
    Video::Generations generations;
    generations.Renew(Clip::Fields);
    generations.Renew(Clip::Output);
    PictureCache cache(1000);
    const FrameKey field{generations.Current(Clip::Fields), Clip::Fields, 0};
    const FrameKey frame{generations.Current(Clip::Output), Clip::Output, 0};
    cache.Insert(field, PictureOf(100));
    cache.Insert(frame, PictureOf(100));
    // Renewing does not touch the cache by itself: the old output picture stays in it until
    // DropStale compares each key with the current generations.
    generations.Renew(Clip::Output);
    cache.DropStale(generations);
    EXPECT_TRUE(cache.Contains(field));
    EXPECT_FALSE(cache.Contains(frame));
    EXPECT_EQ(cache.Bytes(), 100u);
}

// Fields get generation 1 and output frames generation 2, the numbers that the expected keys in
// these tests use. Both kinds of picture have the same size.
Video::ClipsInView Clips(int32_t fieldCount, int32_t outputFrameCount, size_t bytesPerPicture = 10)
{
    return {1, fieldCount, 2, outputFrameCount, bytesPerPicture, bytesPerPicture, {}};
}

TEST(FramesOfCycleTest, AreTheFieldsAndOutputFramesInsideTheirClips)
{
    // Cycle 2 starts at field 20 and output frame 8. Its fields would run to 30, the one that ends
    // the cycle, but the clip stops after 24, and of its four output frames only number 8 exists.
    // The output frames come first in the list.
    const std::vector<FrameKey> frames = Video::FramesOfCycle(2, Clips(25, 9));
    std::vector<FrameKey> expected{{2, Clip::Output, 8}};
    for (int32_t field = 20; field < 25; ++field)
        expected.push_back({1, Clip::Fields, field});
    EXPECT_EQ(frames, expected);
    EXPECT_TRUE(Video::FramesOfCycle(3, Clips(30, 12)).empty()) << "the cycle after the last holds nothing";
    Video::ClipsInView noOutput = Clips(30, 12);
    // Generation 0 says there is no output clip, so its frame count of 12 is ignored. What remains
    // is ten fields and the first field of the next cycle.
    noOutput.outputGeneration = 0;
    EXPECT_EQ(Video::FramesOfCycle(0, noOutput).size(), 11u);
}

struct PlanCase {
    const char* name;
    int32_t active;
    int direction;
    int32_t fieldCount;
    // A cycle is 15 pictures of 10 bytes: ten fields, the field that ends the cycle and four
    // output frames.
    size_t budgetBytes; // a cycle of Clips() is 150 bytes
    std::vector<int32_t> expected;
};

class PlanCyclesTest : public ::testing::TestWithParam<PlanCase> {};

// With budget to spare the plan is the active cycle, up to four in the direction of travel and one
// on the other side. 450 bytes pay for three cycles, so the one behind is the first to be given
// up. 100 bytes do not pay for even one, but the active cycle is planned all the same.
TEST_P(PlanCyclesTest, ActiveFirstThenAheadThenOneBehind)
{
    const PlanCase& c = GetParam();
    // Multiplying before dividing keeps the integer result exact: 200 fields give 200 * 4 / 10 =
    // 80 output frames.
    const int outputFrames = c.fieldCount * Schema::kOutputFramesPerCycle / Schema::kFieldsPerCycle;
    EXPECT_EQ(Video::PlanCycles(c.active, c.direction, Clips(c.fieldCount, outputFrames), c.budgetBytes),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, PlanCyclesTest,
    ::testing::Values(PlanCase{"Forward", 5, 1, 200, 10000, {5, 6, 7, 8, 9, 4}},
                      PlanCase{"Backward", 5, -1, 200, 10000, {5, 4, 3, 2, 1, 6}},
                      PlanCase{"AtTheStart", 0, 1, 200, 10000, {0, 1, 2, 3, 4}},
                      PlanCase{"AtTheLastCycle", 20, 1, 200, 10000, {20, 19}},
                      PlanCase{"BudgetOfThreeCycles", 5, 1, 200, 450, {5, 6, 7}},
                      PlanCase{"BudgetBelowOneCycle", 5, 1, 200, 100, {5}}),
    [](const ::testing::TestParamInfo<PlanCase>& param) { return std::string(param.param.name); });

// Keys for consecutive fields of generation 1. Three of them are enough to stand for a cycle, as
// NextRequests works on the groups it is given.
std::vector<FrameKey> Cycle(int32_t first, int count)
{
    std::vector<FrameKey> keys;
    for (int i = 0; i < count; ++i)
        keys.push_back({1, Clip::Fields, first + i});
    return keys;
}

TEST(NextRequestsTest, OneCycleAtATimeInPlanOrder)
{
    const std::vector<std::vector<FrameKey>> planned{Cycle(0, 3), Cycle(10, 3), Cycle(20, 3)};
    std::set<FrameKey> cached;
    // The set is captured by reference, so what the test adds to it later is seen by the same
    // predicate.
    const auto isCached = [&](const FrameKey& key) { return cached.count(key) == 1; };

    EXPECT_EQ(Video::NextRequests(planned, isCached, {}, {}, 15), Cycle(0, 3)) << "the active cycle, all at once";
    const std::set<FrameKey> firstInFlight{planned[0][0], planned[0][1], planned[0][2]};
    EXPECT_TRUE(Video::NextRequests(planned, isCached, firstInFlight, {}, 15).empty())
        << "nothing ahead while the active cycle is on its way";

    // Only the middle frame of the first cycle is missing and nothing is in flight. The answer is
    // that one frame and not also the second cycle, because one cycle is asked for at a time.
    cached = {planned[0][0], planned[0][2]};
    EXPECT_EQ(Video::NextRequests(planned, isCached, {}, {}, 15), std::vector<FrameKey>{planned[0][1]})
        << "what the active cycle lacks comes first";
    cached.insert(planned[0][1]);
    cached.insert(planned[1][0]);
    // The first cycle is complete now. In the second, field 10 is cached and field 11 in flight,
    // which leaves field 12 to ask for.
    EXPECT_EQ(Video::NextRequests(planned, isCached, {planned[1][1]}, {}, 15), std::vector<FrameKey>{planned[1][2]})
        << "then the next planned cycle, without what is cached or in flight";
    for (const auto& cycle : planned)
        cached.insert(cycle.begin(), cycle.end());
    EXPECT_TRUE(Video::NextRequests(planned, isCached, {}, {}, 15).empty()) << "the window is complete";
}

// The frames of a cycle's strip: three fields from 10 * cycle.
std::vector<FrameKey> Strip(int32_t cycle)
{
    return Cycle(Schema::kFieldsPerCycle * cycle, 3);
}

// Flattens groups of keys into the set form in which NextRequests takes what is in flight; a key
// found in two groups is kept once.
std::set<FrameKey> Keys(const std::vector<std::vector<FrameKey>>& groups)
{
    std::set<FrameKey> keys;
    for (const auto& group : groups)
        keys.insert(group.begin(), group.end());
    return keys;
}

// Requests for frames no planned cycle wants: prefetches of cycles far from the active one.
std::vector<FrameKey> StaleRequests(int count)
{
    // These are fields from 5000 on, which cannot coincide with the strips of cycles 4, 7 and 8
    // used in the cases.
    return Cycle(Schema::kFieldsPerCycle * 500, count);
}

// One state of the view and the core: the cycle the view waits for, what is on its way, what has
// arrived, and the requests that should follow from it.
struct HeldKeyCase {
    const char* name;
    int32_t awaitedCycle; // -1: none
    std::vector<std::vector<FrameKey>> inFlight;
    std::vector<std::vector<FrameKey>> cached;
    std::vector<FrameKey> expected;
};

class HeldKeyRequestsTest : public ::testing::TestWithParam<HeldKeyCase> {};

// The active cycle is 7, the window ahead 8; the user came from cycle 4 by keys faster than the core.
TEST_P(HeldKeyRequestsTest, OneCycleAtATimeWithTheActiveOneFirst)
{
    const HeldKeyCase& c = GetParam();
    // Fields 70 to 72 are the active strip and 80 to 82 the window ahead of it.
    const std::vector<std::vector<FrameKey>> planned{Strip(7), Strip(8)};
    const std::set<FrameKey> cached = Keys(c.cached);
    const auto isCached = [&](const FrameKey& key) { return cached.count(key) == 1; };
    // An empty list is how NextRequests is told that no cycle is awaited, so -1 must not be turned
    // into a strip.
    const std::vector<FrameKey> awaited = c.awaitedCycle < 0 ? std::vector<FrameKey>{} : Strip(c.awaitedCycle);
    EXPECT_EQ(Video::NextRequests(planned, isCached, Keys(c.inFlight), awaited, 15), c.expected);
}

// The last argument of 15 limits only the window ahead. With 15 stale requests in flight cycle 8
// has to wait, with 14 it is asked for whole, even though that makes 17 in flight. The active
// cycle is not held by stale requests, but it is held by an awaited cycle: with field 41 of cycle
// 4 still on its way, nothing is asked for.
INSTANTIATE_TEST_SUITE_P(
    Cases, HeldKeyRequestsTest,
    ::testing::Values(
        HeldKeyCase{"NothingOnItsWayTheActiveCycleWhole", -1, {}, {}, Strip(7)},
        // The cycle passed while it was on its way is finished and shown before anything else starts.
        HeldKeyCase{"APassedCycleOnItsWayHoldsEverything", 4, {{Strip(4)[1]}}, {{Strip(4)[0], Strip(4)[2]}}, {}},
        HeldKeyCase{"APassedCycleArrivedTheActiveOneNext", 4, {}, {Strip(4)}, Strip(7)},
        HeldKeyCase{"TheAwaitedActiveCycleGetsTheRest", 7, {{Strip(7)[0]}}, {}, {Strip(7)[1], Strip(7)[2]}},
        // A jump: the prefetches in flight are not waited for by the active cycle, but by the window.
        HeldKeyCase{"StalePrefetchesNeverHoldTheActiveCycle", 4, {StaleRequests(15)}, {Strip(4)}, Strip(7)},
        HeldKeyCase{"StalePrefetchesHoldTheWindow", -1, {StaleRequests(15)}, {Strip(7)}, {}},
        HeldKeyCase{"FewStalePrefetchesLetTheWindowGo", -1, {StaleRequests(14)}, {Strip(7)}, Strip(8)}),
    [](const ::testing::TestParamInfo<HeldKeyCase>& param) { return std::string(param.param.name); });

TEST(NextRequestsTest, StepsPastTheCoreNeverPileUpRequests)
{
    // Holding a key from cycle 0 to cycle 9 with a core that delivers nothing meanwhile: after the first
    // cycle's requests nothing more is asked for, wherever the active cycle goes.
    std::set<FrameKey> inFlight;
    // The cycle whose requests went out last while it was active; the loop carries it from step to
    // step as the view would.
    std::optional<int32_t> awaitedCycle;
    const auto nothingCached = [](const FrameKey&) { return false; };
    for (int32_t active = 0; active < 10; ++active) {
        const std::vector<FrameKey> awaited = awaitedCycle ? Strip(*awaitedCycle) : std::vector<FrameKey>{};
        // At cycle 0 this yields fields 0 to 2. From cycle 1 on, those three are both awaited and
        // in flight, so each later call returns nothing.
        for (const FrameKey& key : Video::NextRequests({Strip(active), Strip(active + 1)}, nothingCached, inFlight,
                                                       awaited, 15))
            inFlight.insert(key);
        // The wait moves on only if the active cycle's own frames were asked for. Since that
        // happens for cycle 0 alone, the awaited cycle is still 0 after ten steps.
        if (inFlight.count(Strip(active)[0]) == 1)
            awaitedCycle = active;
    }
    EXPECT_EQ(inFlight, Keys({Strip(0)}));
    EXPECT_EQ(awaitedCycle, 0);
}

// What a strip can choose from: the awaited cycle, if there is one, the cycle it shows now, with
// -1 for none, and the cycles whose frames have all arrived.
struct ShowCase {
    const char* name;
    std::optional<int32_t> awaited;
    int32_t shown;
    std::set<int32_t> complete;
    int32_t expected;
};

class CycleToShowTest : public ::testing::TestWithParam<ShowCase> {};

// The active cycle is 7.
TEST_P(CycleToShowTest, AStripShowsOneWholeCycle)
{
    const ShowCase& c = GetParam();
    // The order of preference is the active cycle, then the awaited one, then what is already
    // shown. In the first case 3, 4 and 7 are all complete and 7 wins; without 7 it is 4, and
    // without 4 the strip stays at 3 rather than show a cycle in part.
    EXPECT_EQ(Video::CycleToShow(7, c.awaited, c.shown, [&](int32_t cycle) { return c.complete.count(cycle) == 1; }),
              c.expected);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, CycleToShowTest,
    ::testing::Values(ShowCase{"TheActiveCycleOnceComplete", 4, 3, {3, 4, 7}, 7},
                      ShowCase{"ThePassedCycleTheViewWaitedFor", 4, 3, {3, 4}, 4},
                      ShowCase{"WhatItShowsWhileNeitherIsComplete", 4, 3, {3}, 3},
                      ShowCase{"NothingBeforeTheFirstCycleArrives", std::nullopt, -1, {}, -1}),
    [](const ::testing::TestParamInfo<ShowCase>& param) { return std::string(param.param.name); });

TEST(VisibleCyclesTest, HoldTheFramesOfTheirCyclesAndTheFieldThatEndsTheLast)
{
    Video::VisibleCycles visible;
    // Both ends are included. Cycles 3 to 5 hold fields 30 to 59 and output frames 12 to 23.
    visible.Set(3, 5);
    struct Frame {
        FrameKey key;
        bool visible;
    };
    // The cases sit on both sides of each border. Field 60 belongs to cycle 6 but counts as
    // visible because it ends cycle 5, while output frames have no such extra one, so 24 is out.
    for (const Frame& frame : {Frame{{1, Clip::Fields, 29}, false}, Frame{{1, Clip::Fields, 30}, true},
                               Frame{{1, Clip::Fields, 59}, true}, Frame{{1, Clip::Fields, 60}, true},
                               Frame{{1, Clip::Fields, 61}, false}, Frame{{2, Clip::Output, 11}, false},
                               Frame{{2, Clip::Output, 12}, true}, Frame{{2, Clip::Output, 23}, true},
                               Frame{{2, Clip::Output, 24}, false}})
        EXPECT_EQ(visible.Contains(frame.key), frame.visible) << frame.key.frame;
}

} // namespace
