// The pattern scorer on synthetic measures: clips described by their pulldown segments (as the test
// pattern source makes them), measured as an ideal Metrics filter would see moving pictures. The
// suggestions must give back every output frame clean and in order, and the suspects must be the
// breaks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <set>

#include "analysis/Cadence.h"
#include "minicore/TestPattern.h"
#include "project/FrameRule.h"
#include "project/FrameRule.h"
#include "project/Schema.h"
#include "tests/analysis/SyntheticMeasures.h"

namespace {

using Analysis::FieldMeasure;
using namespace SyntheticMeasures;

// The film frames of the output frames the codes weave; -1 for a frame whose two fields differ.
std::vector<int> OutputFilms(const SyntheticClip& clip, const std::vector<int>& codes, int cycles)
{
    std::vector<int> films;
    for (int c = 0; c < cycles; ++c) {
        const Project::CycleCodes cycleCodes = Project::CycleCodesOf(codes, c);
        const Project::CycleFrames frames = Project::FramesOfCycle(cycleCodes);
        const int cycleStart = Schema::kFieldsPerCycle * c;
        for (int k = 0; k < Project::FrameCountOfCycle(cycleCodes); ++k) {
            const Project::FramePositions& frame = frames[static_cast<std::size_t>(k)];
            const bool woven = frame[0] != Project::kNoPosition && frame[1] != Project::kNoPosition;
            const int first = cycleStart + frame[0], second = cycleStart + frame[1];
            films.push_back(woven && FilmOfField(clip, first) == FilmOfField(clip, second) ? FilmOfField(clip, first) : -1);
        }
    }
    return films;
}

struct BreakCase {
    const char* name;
    std::vector<TestPattern::PulldownSegment> segments;
    std::vector<int> sceneStarts; // film frames
    Picture picture = kCleanPicture;
    // In grain the comb cannot tell the field a break leaves over from one of a whole film frame: a
    // frame there may comb, as long as its cycle is among the suspects.
    bool mayCombWhereFlagged = false;
};

void PrintTo(const BreakCase& test, std::ostream* out) { *out << test.name; }

class CadenceBreakTest : public testing::TestWithParam<BreakCase> {};

TEST_P(CadenceBreakTest, SuggestionsWeaveEveryFrameCleanAndTheBreaksAreSuspects)
{
    const BreakCase& test = GetParam();
    const SyntheticClip clip{{2, test.segments, test.sceneStarts}, 301, test.picture};
    const std::vector<FieldMeasure> measures = Measure(clip);
    const int fields = static_cast<int>(measures.size());
    const std::vector<int> codes = DefaultCodes(fields);
    const Analysis::ClipAnalysis analysis = Analysis::AnalyseClip(measures, codes, {});
    const int cycles = (fields + 9) / 10; // the short last cycle is analysed too
    ASSERT_EQ(static_cast<int>(analysis.cycles.size()), cycles);

    const Analysis::ClipAnalysis after = Analysis::AnalyseClip(measures, Applied(analysis, codes), {});
    const std::vector<int> films = OutputFilms(clip, Applied(analysis, codes), cycles);
    for (std::size_t n = 0; n < films.size(); ++n) {
        if (n < 4 && films[n] < 0 && analysis.cycles[0].reasons)
            continue; // a field left over at the start, flagged
        if (films[n] < 0 && test.mayCombWhereFlagged && after.cycles[n / 4].IsSuspect())
            continue;
        EXPECT_GE(films[n], 0) << "output frame " << n << " combs";
        if (n > 0) {
            EXPECT_GT(films[n], films[n - 1]) << "output frame " << n << " is out of order";
        }
    }

    // Re-analysed with the suggestions applied, the suspects are the cycles at a break and no others;
    // the clip's first and last whole cycles (and its short last one) may start or end with a field
    // left over.
    std::set<int> breakCycles{0, fields / 10 - 1, cycles - 1};
    for (std::size_t s = 1; s < test.segments.size(); ++s)
        breakCycles.insert(2 * test.segments[s].firstFrame / 10);
    for (const int film : test.sceneStarts)
        for (int f = 1; f < fields; ++f)
            if (FilmOfField(clip, f) == film && FilmOfField(clip, f - 1) != film)
                breakCycles.insert(f / 10);
    for (int c = 0; c < cycles; ++c) {
        const bool nearBreak = breakCycles.count(c) || breakCycles.count(c - 1);
        if (!nearBreak) {
            EXPECT_EQ(after.cycles[static_cast<std::size_t>(c)].reasons, 0)
                << "cycle " << c << ": " << Analysis::DescribeReasons(after.cycles[static_cast<std::size_t>(c)].reasons);
        }
    }
    for (std::size_t s = 1; s < test.segments.size(); ++s) {
        const int c = 2 * test.segments[s].firstFrame / 10;
        EXPECT_TRUE(after.cycles[static_cast<std::size_t>(c)].IsSuspect() || after.cycles[static_cast<std::size_t>(c) + 1].IsSuspect())
            << "the break in cycle " << c << " is not among the suspects";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Breaks, CadenceBreakTest,
    testing::Values(BreakCase{"steady phase 0", {{0, 0}}, {}},
                    BreakCase{"steady phase 3", {{0, 3}}, {}},
                    BreakCase{"a break to phase 2 at frame 123", {{0, 0}, {123, 2}}, {}},
                    BreakCase{"a break to phase 4 at frame 61", {{0, 1}, {61, 4}}, {}},
                    BreakCase{"two breaks close together", {{0, 0}, {77, 3}, {96, 0}}, {}},
                    BreakCase{"a break at a scene cut", {{0, 2}, {150, 0}}, {119}},
                    BreakCase{"a scene cut in a steady cadence", {{0, 0}}, {50}},
                    BreakCase{"fine detail, steady", {{0, 1}}, {}, kFineDetail},
                    BreakCase{"a break in fine detail", {{0, 0}, {123, 2}}, {}, kFineDetail},
                    BreakCase{"a break at a scene cut in fine detail", {{0, 2}, {150, 0}}, {119}, kFineDetail},
                    BreakCase{"grain, steady", {{0, 3}}, {}, kGrain},
                    BreakCase{"a break in grain", {{0, 0}, {123, 2}}, {}, kGrain, true},
                    BreakCase{"two breaks close together in grain", {{0, 0}, {77, 3}, {96, 0}}, {}, kGrain, true},
                    BreakCase{"a dark lossy scene, steady", {{0, 2}}, {}, kDarkLossy},
                    BreakCase{"a break in a dark lossy scene", {{0, 4}, {123, 1}}, {}, kDarkLossy, true},
                    BreakCase{"a dark lossy scene with intra frames, steady", {{0, 2}}, {}, kDarkLossyIntra},
                    // Edits whose lone field the best patterns leave out: every frame weaves clean, and
                    // only the orphan tells of the break.
                    BreakCase{"an edit leaving an orphan, mended clean", {{0, 0}, {120, 3}}, {}},
                    BreakCase{"another edit leaving an orphan, mended clean", {{0, 4}, {122, 2}}, {}},
                    BreakCase{"an edit leaving an orphan in fine detail", {{0, 2}, {121, 4}}, {}, kFineDetail},
                    BreakCase{"a sprite over a still lossy picture, steady", {{0, 3}}, {}, kSparseLossy}),
    [](const testing::TestParamInfo<BreakCase>& param) { return "Case" + std::to_string(param.index); });

// An edit can cut a film frame down to the one field that the cadence leaves out anyway: the same
// pattern weaves every cycle around it clean, nothing breaks, and a look could change nothing.
TEST(CadenceTest, AnOrphanWhereTheCadenceCarriesOnIsNoSuspect)
{
    const SyntheticClip clip{{2, {{0, 2}, {122, 0}}, {}}, 301};
    const std::vector<FieldMeasure> measures = Measure(clip);
    const Analysis::ClipAnalysis analysis = Analysis::AnalyseClip(measures, DefaultCodes(static_cast<int>(measures.size())), {});
    const int orphanCycle = 24; // film frame 98 keeps one field, left out at its position 3
    for (int c = orphanCycle - 1; c <= orphanCycle + 1; ++c) {
        const auto& cycle = analysis.cycles[static_cast<std::size_t>(c)];
        EXPECT_EQ(cycle.suggested, analysis.cycles[static_cast<std::size_t>(orphanCycle)].suggested) << "cycle " << c;
        EXPECT_FALSE(cycle.reasons & Analysis::kCadenceChange) << "cycle " << c << ": " << Analysis::DescribeReasons(cycle.reasons);
    }
}

TEST(CadenceTest, EveryPatternWeavesFramesOfAdjacentFields)
{
    const auto& patterns = Analysis::Patterns();
    EXPECT_EQ(patterns.size(), 70u);
    const auto defaultCodes = Analysis::CodesOf(patterns.front());
    EXPECT_TRUE(std::equal(Schema::kCadenceCodes.begin(), Schema::kCadenceCodes.end(), defaultCodes.begin()));
    for (const auto& pattern : patterns) {
        const auto codes = Analysis::CodesOf(pattern);
        int used = 0;
        for (int position = 0; position < 10; ++position)
            used += codes[static_cast<std::size_t>(position)] != Schema::kNoOutputFrame ? 1 : 0;
        const bool frozen = pattern.first[3] == Analysis::kNoPair;
        EXPECT_EQ(used, frozen ? 6 : pattern.TakesNextCycleField() ? 7 : 8);
    }
}

TEST(CadenceTest, NoSuggestionWeavesFieldsFromBothSidesOfASceneChange)
{
    // A cut at every position of a cycle, in every phase, in clean pictures and in grain (where every
    // weave combs alike and leaving fields out costs as much as a weave across the cut): whether the
    // scene change is in the document or only suggested, no suggested frame takes one field from each
    // side.
    for (const Picture& picture : {kCleanPicture, kGrain})
        for (int phase = 0; phase < 5; ++phase)
            for (int cutFilm = 40; cutFilm < 44; ++cutFilm)
                for (const bool accepted : {false, true}) {
                    const SyntheticClip clip{{2, {{0, phase}, {51, (phase + 2) % 5}}, {cutFilm}}, 120, picture};
                    const std::vector<FieldMeasure> measures = Measure(clip);
                    const int fields = static_cast<int>(measures.size());
                    int cut = 0;
                    while (FilmOfField(clip, cut) < cutFilm)
                        ++cut;
                    const std::vector<int> documentCuts = accepted ? std::vector<int>{cut} : std::vector<int>{};
                    const auto analysis = Analysis::AnalyseClip(measures, DefaultCodes(fields), documentCuts);
                    const std::vector<int> codes = Applied(analysis, DefaultCodes(fields));
                    for (int c = 0; c < fields / 10; ++c)
                        for (const auto& frame : Project::FramesOfCycle(Project::CycleCodesOf(codes, c))) {
                            if (frame[0] < 0 || frame[1] < 0)
                                continue;
                            const int a = 10 * c + frame[0], b = 10 * c + frame[1];
                            EXPECT_EQ(a < cut, b < cut) << "phase " << phase << ", cut at field " << cut
                                                       << (accepted ? " (accepted)" : " (suggested)") << ": cycle " << c
                                                       << " weaves fields " << a << " and " << b;
                        }
                }
}

TEST(CadenceTest, ScenesChangeWhereBothParitiesJump)
{
    const SyntheticClip clip{{2, {{0, 0}}, {40, 97}}, 200};
    const std::vector<int> suggested = Analysis::SuggestSceneChanges(Measure(clip));
    std::vector<int> expected;
    for (int f = 1; f < 400; ++f)
        if (TestPattern::SceneOfFilm(clip.plan, FilmOfField(clip, f)) != TestPattern::SceneOfFilm(clip.plan, FilmOfField(clip, f - 1)))
            expected.push_back(f);
    EXPECT_EQ(suggested, expected);
    // Those already in the document are not suggested again.
    const auto analysis = Analysis::AnalyseClip(Measure(clip), DefaultCodes(400), {expected.front()});
    EXPECT_EQ(analysis.suggestedSceneChanges, std::vector<int>(expected.begin() + 1, expected.end()));
}

TEST(CadenceTest, AChangeOfGrainIsAScene)
{
    // The same moving pictures, clean up to field 97 and grainy from there: across the cut the fields
    // differ by no more than the grain does from field to field, but the comb changes its level.
    constexpr int kCut = 97;
    std::vector<FieldMeasure> measures = Measure(SyntheticClip{{2, {{0, 0}}, {}}, 100});
    const std::vector<FieldMeasure> grainy = Measure(SyntheticClip{{2, {{0, 0}}, {}}, 100, kGrain});
    std::copy(grainy.begin() + kCut, grainy.end(), measures.begin() + kCut);
    measures[kCut - 1].combNext = measures[kCut].combPrevious = 1;
    measures[kCut].diff = measures[kCut + 1].diff = kGrain.motionDiff;
    EXPECT_EQ(Analysis::SuggestSceneChanges(measures), std::vector<int>{kCut});
}

TEST(CadenceTest, NoSuggestionForACycleWithoutMeasures)
{
    const SyntheticClip clip{{2, {{0, 0}, {33, 2}}, {}}, 100};
    std::vector<FieldMeasure> measures = Measure(clip);
    measures[75].measured = false; // cycle 7
    const auto analysis = Analysis::AnalyseClip(measures, DefaultCodes(200), {});
    EXPECT_FALSE(analysis.cycles[7].measured);
    EXPECT_EQ(analysis.cycles[7].suggested, -1);
    EXPECT_FALSE(analysis.cycles[7].IsSuspect());
    EXPECT_TRUE(analysis.cycles[6].measured);
    // A clip of under one cycle has nothing to analyse.
    EXPECT_TRUE(Analysis::AnalyseClip(std::vector<FieldMeasure>(measures.begin(), measures.begin() + 9),
                                      DefaultCodes(9), {})
                    .cycles.empty());
}

TEST(CadenceTest, DamagedValuesAreRecognised)
{
    const double nan = std::nan("");
    for (const FieldMeasure& bad : {FieldMeasure{nan, 0, 0, true}, FieldMeasure{0, 1.5, 0, true},
                                    FieldMeasure{0, 0, -0.5, true}})
        EXPECT_FALSE(Analysis::HasValidValues(bad));
    EXPECT_TRUE(Analysis::HasValidValues(FieldMeasure{Schema::kNoMetric, 0.25, 1, true}));
}

} // namespace
