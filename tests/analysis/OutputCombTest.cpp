// The output frames' combs on synthetic measures: where each frame's comb comes from, which frames are
// combed against their scene, the walk over them, and which cycles an edit makes measure again.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analysis/OutputComb.h"
#include "project/Schema.h"
#include "tests/analysis/SyntheticMeasures.h"

namespace {

using Analysis::OutputFrame;
using namespace SyntheticMeasures;

constexpr int kCycle = Schema::kFieldsPerCycle;

// A cycle that weaves frame 2 from positions 4 and 7 (three fields apart, of opposite parity).
constexpr std::array<int, kCycle> kFarWeave{0, 1, 2, 3, 4, 8, 8, 5, 6, 7};
// A cycle whose frame 2 has no field.
constexpr std::array<int, kCycle> kNoMatch{0, 1, 2, 3, 8, 8, 8, 8, 6, 7};
// A cycle that weaves frame 2 from positions 4 and 5: a field of film frame B with one of C.
constexpr std::array<int, kCycle> kWrongWeave{0, 1, 2, 3, 4, 5, 8, 8, 6, 7};

std::vector<int> WithCycle(std::vector<int> codes, int cycle, const std::array<int, kCycle>& cycleCodes)
{
    for (int position = 0; position < kCycle; ++position)
        codes[static_cast<std::size_t>(cycle * kCycle + position)] = cycleCodes[static_cast<std::size_t>(position)];
    return codes;
}

TEST(OutputComb, EachFrameTakesItsCombFromItsPairOrIsMeasured)
{
    std::vector<int> codes = DefaultCodes(4 * kCycle);
    codes = WithCycle(codes, 1, kFarWeave);
    codes = WithCycle(codes, 2, kNoMatch);
    const std::vector<OutputFrame> frames = Analysis::OutputFramesOf({{3, 3}}, codes);
    const std::vector<OutputFrame> expected{
        {0, 0, false, 0, true}, {0, 1, false, 2, true}, {0, 2, false, 5, true}, {0, 3, false, 8, true},
        {1, 0, false, 10, true}, {1, 1, false, 12, true}, {1, 2, false, 14, false}, {1, 3, false, 18, true},
        {2, 0, false, 20, true}, {2, 1, false, 22, true}, {2, 2, false, 20, false}, {2, 3, false, 28, true},
        // A video cycle's five frames weave fields 2j and 2j + 1.
        {3, 0, true, 30, true}, {3, 1, true, 32, true}, {3, 2, true, 34, true}, {3, 3, true, 36, true},
        {3, 4, true, 38, true},
    };
    ASSERT_EQ(frames.size(), expected.size());
    for (std::size_t n = 0; n < frames.size(); ++n)
        EXPECT_EQ(frames[n], expected[n]) << "output frame " << n;
    // The frames to measure on the output are the far weave and the frame without a match, until
    // they are measured.
    EXPECT_EQ(Analysis::FramesToMeasure(frames, {}), (std::vector<int>{6, 10}));
    std::vector<double> measured(frames.size(), -1);
    measured[6] = 0.2;
    EXPECT_EQ(Analysis::FramesToMeasure(frames, measured), (std::vector<int>{10}));
}

struct CombedCase {
    std::string what;
    Picture picture;
    int wrongCycle = -1;   // a cycle given kWrongWeave, -1 for none
    int freezeCycle = -1;  // a cycle given kNoMatch, its frame 2 measured at freezeComb
    double freezeComb = -1;
    Project::RangeSet video;
    std::vector<int> combed; // the output frames expected combed
};

TEST(OutputComb, FramesThatStandOutFromTheirSceneAreCombed)
{
    const std::vector<CombedCase> cases{
        {"the cadence weaves every frame cleanly", kCleanPicture, -1, -1, -1, {}, {}},
        {"a wrong weave combs", kCleanPicture, 3, -1, -1, {}, {14}},
        {"in fine detail the right weaves comb too, the wrong one more", kFineDetail, 3, -1, -1, {}, {14}},
        {"in grain every weave combs alike: nothing stands out", kGrain, 3, -1, -1, {}, {}},
        {"a frame built otherwise is judged by its measured comb", kCleanPicture, -1, 5, 0.3, {}, {22}},
        {"a frame built otherwise that measured clean", kCleanPicture, -1, 5, 0, {}, {}},
        {"a frame built otherwise that is not measured yet", kCleanPicture, -1, 5, -1, {}, {}},
        // A video cycle of film weaves fields 4 and 5 (B and C), and 8 and 9 (D and D): it combs, and
        // is not judged.
        {"video cycles are never judged", kCleanPicture, 3, -1, -1, {{3, 3}}, {}},
        {"a combed frame after a video cycle is numbered in the output", kCleanPicture, 6, -1, -1, {{3, 3}}, {27}},
    };
    for (const CombedCase& test : cases) {
        const SyntheticClip clip{{2, {{0, 0}}, {}}, 50, test.picture};
        const std::vector<FieldMeasure> measures = Measure(clip);
        std::vector<int> codes = DefaultCodes(static_cast<int>(measures.size()));
        if (test.wrongCycle >= 0)
            codes = WithCycle(codes, test.wrongCycle, kWrongWeave);
        if (test.freezeCycle >= 0)
            codes = WithCycle(codes, test.freezeCycle, kNoMatch);
        const std::vector<OutputFrame> frames = Analysis::OutputFramesOf(test.video, codes);
        std::vector<double> measured(frames.size(), -1);
        for (const int n : Analysis::FramesToMeasure(frames, {}))
            measured[static_cast<std::size_t>(n)] = test.freezeComb;
        const std::vector<Analysis::OutputComb> combs = Analysis::OutputCombs(measures, {}, frames, measured);
        std::vector<int> combed;
        for (std::size_t n = 0; n < combs.size(); ++n) {
            if (combs[n].combed)
                combed.push_back(static_cast<int>(n));
            EXPECT_EQ(combs[n].level >= 0, combs[n].raw >= 0) << test.what << ", frame " << n;
        }
        EXPECT_EQ(combed, test.combed) << test.what;
    }
}

TEST(OutputComb, FramesAreJudgedAgainstTheirOwnScene)
{
    // The first scene is clean, the second grainy, where a right weave combs as much as a wrong one
    // of the first: the grainy scene's frames are not combed for it, and a wrong weave in the clean
    // scene still is.
    const SyntheticClip clean{{2, {{0, 0}}, {}}, 50, kCleanPicture};
    const SyntheticClip grainy{{2, {{0, 0}}, {}}, 50, Picture{0.3, 0.6, kMotionDiff}};
    std::vector<FieldMeasure> measures = Measure(clean);
    const std::vector<FieldMeasure> second = Measure(grainy);
    measures.resize(50);
    measures.insert(measures.end(), second.begin() + 50, second.end());
    std::vector<int> codes = WithCycle(DefaultCodes(100), 1, kWrongWeave);
    const std::vector<OutputFrame> frames = Analysis::OutputFramesOf({}, codes);
    const std::vector<Analysis::OutputComb> combs = Analysis::OutputCombs(measures, {50}, frames, {});
    EXPECT_EQ(Analysis::CyclesWithCombedFrames(frames, combs), (std::vector<int>{1}));
    EXPECT_TRUE(combs[6].combed);
    for (std::size_t n = 20; n < combs.size(); ++n)
        EXPECT_FALSE(combs[n].combed) << "frame " << n << " at level " << combs[n].level;
}

TEST(OutputComb, TheWalkGoesFromCombedFrameToCombedFrame)
{
    std::vector<Analysis::OutputComb> combs(10);
    combs[3].combed = combs[7].combed = true;
    struct Step {
        int from;
        std::optional<int> next, previous;
    };
    const std::vector<Step> steps{
        {-1, 3, std::nullopt}, {0, 3, std::nullopt}, {3, 7, std::nullopt}, {5, 7, 3},
        {7, std::nullopt, 3},  {9, std::nullopt, 7}, {10, std::nullopt, 7}, {100, std::nullopt, 7},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(Analysis::NextCombedFrame(combs, step.from), step.next) << "from " << step.from;
        EXPECT_EQ(Analysis::PreviousCombedFrame(combs, step.from), step.previous) << "from " << step.from;
    }
    EXPECT_EQ(Analysis::NextCombedFrame({}, -1), std::nullopt);
}

Analysis::CycleRecipe RecipeOf(const std::array<int, kCycle>& codes)
{
    Analysis::CycleRecipe recipe;
    for (int position = 0; position < kCycle; ++position)
        recipe.codes[static_cast<std::size_t>(position)] = static_cast<int8_t>(codes[static_cast<std::size_t>(position)]);
    recipe.codes[kCycle] = 0;
    return recipe;
}

TEST(OutputComb, AnEditMeasuresAgainTheCyclesWhosePicturesItMayChange)
{
    const Analysis::CycleRecipe plain = RecipeOf(Schema::kCadenceCodes);
    const Analysis::CycleRecipe freeze = RecipeOf(kNoMatch);
    Analysis::CycleRecipe video = plain;
    video.video = true;
    Analysis::CycleRecipe nextFrame = freeze;
    nextFrame.noMatch[2] = 1;
    struct ChangeCase {
        std::string what;
        std::vector<Analysis::CycleRecipe> before, after;
        std::vector<int> changed;
    };
    const std::vector<ChangeCase> cases{
        {"nothing changed", {plain, plain, plain}, {plain, plain, plain}, {}},
        {"one cycle's codes", {plain, plain, plain}, {plain, freeze, plain}, {1}},
        {"a cycle made video", {plain, plain, plain}, {video, plain, plain}, {0}},
        {"a no-match choice", {plain, freeze, plain}, {plain, nextFrame, plain}, {1}},
        // A frame without a match repeats a neighbour's frame, which the edit may have changed.
        {"beside frames without a match", {plain, plain, freeze, freeze, plain}, {plain, freeze, freeze, freeze, plain},
         {1, 2, 3}},
        {"a longer clip", {plain}, {plain, plain}, {1}},
    };
    for (const ChangeCase& test : cases)
        EXPECT_EQ(Analysis::ChangedCycles(test.before, test.after), test.changed) << test.what;
}

TEST(OutputComb, APicturesKeyChangesWithWhatMakesIt)
{
    const Analysis::CycleRecipe plain = RecipeOf(Schema::kCadenceCodes);
    const Analysis::CycleRecipe freeze = RecipeOf(kNoMatch);
    Analysis::CycleRecipe nextFrame = freeze;
    nextFrame.noMatch[2] = 1;
    const Analysis::CycleRecipe nothing = RecipeOf({8, 8, 8, 8, 8, 8, 8, 8, 8, 8});
    const std::vector<Analysis::CycleRecipe> clip{plain, freeze, plain, plain};
    const OutputFrame frame{1, 2, false, 10, false};
    const std::optional<std::string> key = Analysis::PictureKey(clip, frame);
    ASSERT_TRUE(key);
    EXPECT_EQ(Analysis::PictureKey(clip, frame), key) << "the same every time";
    struct KeyCase {
        std::string what;
        std::vector<Analysis::CycleRecipe> recipes;
        OutputFrame frame;
    };
    const std::vector<KeyCase> others{
        {"another no-match choice", {plain, nextFrame, plain, plain}, frame},
        {"another cycle before", {freeze, freeze, plain, plain}, frame},
        {"another cycle after", {plain, freeze, freeze, plain}, frame},
        {"another place", clip, {1, 1, false, 10, false}},
        {"another cycle", {freeze, plain, freeze, plain}, {2, 2, false, 20, false}},
    };
    for (const KeyCase& other : others)
        EXPECT_NE(Analysis::PictureKey(other.recipes, other.frame), key) << other.what;
    EXPECT_EQ(Analysis::PictureKey({plain, freeze, plain, freeze}, frame), key) << "two cycles away";
    // A neighbour without any match: the frame might repeat one further off.
    EXPECT_EQ(Analysis::PictureKey({nothing, freeze, plain}, frame), std::nullopt);
    EXPECT_TRUE(Analysis::PictureKey({freeze}, {0, 2, false, 0, false})) << "the clip's only cycle";
}

TEST(OutputComb, MeasuresOfUnchangedCyclesAreCarriedOver)
{
    // Cycle 1 of three had a far weave at frame 6 and cycle 2 a frame without a match at frame 10;
    // marking cycle 0 as video moves both one frame on. Cycle 2 is changed, cycle 1 is not.
    std::vector<int> codes = WithCycle(WithCycle(DefaultCodes(3 * kCycle), 1, kFarWeave), 2, kNoMatch);
    const std::vector<OutputFrame> before = Analysis::OutputFramesOf({}, codes);
    const std::vector<OutputFrame> after = Analysis::OutputFramesOf({{0, 0}}, codes);
    std::vector<double> measured(before.size(), -1);
    measured[6] = 0.25;
    measured[10] = 0.5;
    const std::vector<double> carried = Analysis::CarryMeasured(before, measured, after, {0, 2});
    ASSERT_EQ(carried.size(), after.size());
    for (std::size_t n = 0; n < carried.size(); ++n)
        EXPECT_EQ(carried[n], n == 7 ? 0.25 : -1) << "frame " << n;
}

} // namespace
