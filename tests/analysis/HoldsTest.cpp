// Held pictures on plain measures: anime-like clips whose drawings are held for two or three film
// frames, or stand still for longer than a cycle, between drawings that move, measured as the Metrics
// filter sees them (flat drawings: a weave of two drawings combs, a weave of one does not; a held
// field differs by the encoder's noise only). Through every hold the suggestions keep the scene's
// cadence and weave only fields of one drawing, and no cycle is a suspect.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "analysis/Cadence.h"
#include "analysis/Holds.h"
#include "minicore/TestPattern.h"
#include "project/Schema.h"
#include "tests/analysis/SyntheticMeasures.h"

namespace {

using Analysis::FieldMeasure;

constexpr double kDrawingComb = 0.13;   // a weave of two drawings: their outlines comb
constexpr double kDrawingChange = 0.012; // a field of a new drawing against the one two before
constexpr double kLossyNoise = 0.0004;   // a lossy encoder's noise on flat colours, at its strongest
constexpr double kCutDiff = 0.3;         // a field of a new scene against the one two before
constexpr int kSecondScene = 1000000;    // the drawings of the second scene count from here

struct HoldCase {
    const char* name;
    // How many film frames each drawing is held, repeated to fill the clip.
    std::vector<int> holds;
    int phase;
    bool lossy;
    // Where a scene of other drawings (the same holds) begins, with the cadence at phaseAfter; -1 for
    // one scene.
    int cutField = -1;
    int phaseAfter = 0;
};

void PrintTo(const HoldCase& test, std::ostream* out) { *out << test.name; }

// Film frame of every field of a clip of the given frames under a steady cadence of that phase.
std::vector<int> FilmOfFields(int frames, int phase)
{
    const TestPattern::ClipPlan plan{2, {{0, phase}}, {}};
    std::vector<int> films;
    for (int f = 0; f < 2 * frames; ++f)
        films.push_back(TestPattern::FieldOfSeparated(plan, f).film);
    return films;
}

std::vector<int> DrawingOfFilms(const std::vector<int>& holds, int films)
{
    std::vector<int> drawings;
    for (int drawing = 0; static_cast<int>(drawings.size()) < films; ++drawing)
        drawings.insert(drawings.end(), static_cast<std::size_t>(holds[static_cast<std::size_t>(drawing) % holds.size()]), drawing);
    drawings.resize(static_cast<std::size_t>(films));
    return drawings;
}

// The measures of fields showing these drawings; lossy: each encoded frame (two fields) adds noise
// of its own to both its fields' differences, sharp intra frames less, soft ones more.
std::vector<FieldMeasure> MeasureDrawings(const std::vector<int>& drawingOfField, bool lossy)
{
    std::minstd_rand random(7);
    std::vector<double> frameNoise;
    for (std::size_t frame = 0; frame <= drawingOfField.size() / 2; ++frame)
        frameNoise.push_back(lossy ? kLossyNoise * SyntheticMeasures::FrameNoise(static_cast<int>(frame)) / 1.5
                                         * static_cast<double>(random() % 1000) / 1000.0
                                   : 0);
    const int fields = static_cast<int>(drawingOfField.size());
    const auto drawing = [&](int f) { return drawingOfField[static_cast<std::size_t>(f)]; };
    std::vector<FieldMeasure> measures(drawingOfField.size());
    for (int f = 0; f < fields; ++f) {
        FieldMeasure& m = measures[static_cast<std::size_t>(f)];
        m.measured = true;
        m.combPrevious = f > 0 ? (drawing(f - 1) == drawing(f) ? 0 : kDrawingComb) : Schema::kNoMetric;
        m.combNext = f + 1 < fields ? (drawing(f + 1) == drawing(f) ? 0 : kDrawingComb) : Schema::kNoMetric;
        const bool acrossCut = f >= 2 && (drawing(f - 2) >= kSecondScene) != (drawing(f) >= kSecondScene);
        m.diff = f < 2 ? Schema::kNoMetric
                       : acrossCut ? kCutDiff
                                   : (drawing(f - 2) == drawing(f) ? 0 : kDrawingChange) + frameNoise[static_cast<std::size_t>(f) / 2];
    }
    return measures;
}

class HoldTest : public testing::TestWithParam<HoldCase> {};

TEST_P(HoldTest, TheCadenceCarriesOnThroughHoldsAndNoCycleIsASuspect)
{
    const HoldCase& test = GetParam();
    constexpr int kFrames = 200; // 40 cycles
    std::vector<int> drawingOfField;
    for (const int phase : {test.phase, test.phaseAfter}) {
        const std::vector<int> filmOfField = FilmOfFields(kFrames, phase);
        const std::vector<int> drawingOfFilm = DrawingOfFilms(test.holds, filmOfField.back() + 1);
        const bool second = !drawingOfField.empty();
        for (const int film : filmOfField)
            if (!second || static_cast<int>(drawingOfField.size()) < 2 * kFrames)
                drawingOfField.push_back(drawingOfFilm[static_cast<std::size_t>(film)] + (second ? kSecondScene : 0));
        if (test.cutField < 0)
            break;
        drawingOfField.resize(static_cast<std::size_t>(second ? 2 * kFrames : test.cutField));
    }
    const std::vector<FieldMeasure> measures = MeasureDrawings(drawingOfField, test.lossy);
    const int fields = static_cast<int>(measures.size());

    // As fieldloom-analyse does: the suggestions written in, the suggested scene changes accepted.
    const std::vector<int> defaults = SyntheticMeasures::DefaultCodes(fields);
    const Analysis::ClipAnalysis first = Analysis::AnalyseClip(measures, defaults, {});
    const std::vector<int> cuts = test.cutField < 0 ? std::vector<int>{} : std::vector<int>{test.cutField};
    ASSERT_EQ(first.suggestedSceneChanges, cuts) << "a drawing after a hold is no scene change";
    const Analysis::ClipAnalysis analysis = Analysis::AnalyseClip(measures, SyntheticMeasures::Applied(first, defaults), cuts);
    const int cycles = fields / Schema::kFieldsPerCycle;
    const int cutCycle = test.cutField / Schema::kFieldsPerCycle;
    const auto sceneOf = [&](int c) { return test.cutField >= 0 && c > cutCycle ? 1 : 0; };
    // Each scene's cadence is its most common pattern; the clip's first cycle may leave its first
    // field over (the field two before it is not there to say whether it repeats), and the cycle of
    // the cut may mend the break.
    std::map<int, std::map<int, int>> patternCycles; // scene -> pattern -> cycles
    for (int c = 1; c < cycles; ++c)
        if (test.cutField < 0 || c != cutCycle)
            ++patternCycles[sceneOf(c)][analysis.cycles[static_cast<std::size_t>(c)].suggested];
    std::map<int, int> dominant;
    for (const auto& [scene, counts] : patternCycles)
        dominant[scene] = std::max_element(counts.begin(), counts.end(), [](const auto& a, const auto& b) {
                              return a.second < b.second;
                          })->first;
    int lastDrawing = -1;
    for (int c = 1; c < cycles; ++c) {
        if (test.cutField >= 0 && c == cutCycle)
            continue;
        const Analysis::CycleAnalysis& cycle = analysis.cycles[static_cast<std::size_t>(c)];
        ASSERT_GE(cycle.suggested, 0) << "cycle " << c;
        EXPECT_EQ(cycle.reasons, 0) << "cycle " << c << ": " << Analysis::DescribeReasons(cycle.reasons);
        // Another field of a three-field film frame may be left out: that keeps the cadence.
        const Analysis::Pattern& pattern = Analysis::Patterns()[static_cast<std::size_t>(cycle.suggested)];
        const Analysis::Pattern& cadence = Analysis::Patterns()[static_cast<std::size_t>(dominant[sceneOf(c)])];
        for (std::size_t k = 0; k < pattern.first.size(); ++k)
            EXPECT_LE(std::abs(pattern.first[k] - cadence.first[k]), 1) << "cycle " << c << " leaves the scene's cadence";
        // Every frame weaves two fields of one drawing, and the drawings come in order.
        for (const int position : pattern.first) {
            ASSERT_NE(position, Analysis::kNoPair) << "cycle " << c << " freezes a frame";
            const int field = c * Schema::kFieldsPerCycle + position;
            if (field + 1 >= fields)
                continue;
            const int drawing = drawingOfField[static_cast<std::size_t>(field)];
            EXPECT_EQ(drawing, drawingOfField[static_cast<std::size_t>(field) + 1])
                << "cycle " << c << " weaves fields " << field << " and " << field + 1 << " of two drawings";
            EXPECT_GE(drawing, lastDrawing) << "cycle " << c << " goes back a drawing";
            lastDrawing = drawing;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(
    Holds, HoldTest,
    testing::Values(HoldCase{"on twos, lossless", {2}, 0, false},
                    HoldCase{"on twos, lossy", {2}, 0, true},
                    HoldCase{"on threes, lossy", {3}, 2, true},
                    HoldCase{"twos and threes, lossy", {2, 3, 2, 2, 3}, 4, true},
                    HoldCase{"a still longer than a cycle between moving drawings, lossless", {1, 1, 1, 1, 1, 1, 14}, 1, false},
                    HoldCase{"a still longer than a cycle between moving drawings, lossy", {1, 1, 1, 1, 1, 1, 14}, 3, true},
                    HoldCase{"stills, threes and ones, lossy", {3, 3, 1, 1, 20, 2, 1, 1}, 1, true},
                    HoldCase{"a cut early in a cycle into drawings on twos, lossy", {2}, 0, true, 143, 3},
                    HoldCase{"a cut early in a cycle into drawings on twos, lossless", {2}, 0, false, 152, 3},
                    HoldCase{"a cut early in a cycle into drawings on threes, lossy", {3}, 1, true, 151, 4},
                    HoldCase{"a cut early in a cycle into twos and threes, lossy", {2, 3}, 2, true, 142, 0}),
    [](const testing::TestParamInfo<HoldCase>& param) { return "Case" + std::to_string(param.index); });

// Which fields are held, on plain differences: a scene holds its pictures only where its changes of
// picture stand far above its typical difference.
TEST(HeldFieldsTest, OnlyFieldsOfAHoldingSceneThatDifferByNoiseAreHeld)
{
    const auto withDiffs = [](const std::vector<double>& diffs) {
        std::vector<FieldMeasure> measures;
        for (const double diff : diffs)
            measures.push_back(FieldMeasure{0, 0, diff, true});
        return measures;
    };
    // Held on twos with noise: the fields of each new drawing change, the rest differ by noise.
    std::vector<double> held;
    for (int f = 0; f < 100; ++f)
        held.push_back(f % 5 == 0 || f % 5 == 1 ? kDrawingChange : 0.0002 + 0.0001 * (f % 3));
    const std::vector<bool> heldFields = Analysis::HeldFields(withDiffs(held), {});
    for (int f = 2; f < 100; ++f)
        EXPECT_EQ(heldFields[static_cast<std::size_t>(f)], f % 5 > 1) << "field " << f;
    EXPECT_FALSE(heldFields[0] || heldFields[1]) << "the scene's first fields have no field two before in it";

    // Moving film: two fields in ten repeat (by noise), the rest are new pictures; and a still alone.
    std::vector<double> moving, still(100, 0.0003);
    for (int f = 0; f < 100; ++f)
        moving.push_back(f % 5 == 2 ? 0.0003 : kDrawingChange);
    for (const auto& diffs : {moving, still})
        for (const bool isHeld : Analysis::HeldFields(withDiffs(diffs), {}))
            EXPECT_FALSE(isHeld);

    // An exact repeat reads as one already; a field without a difference is not held.
    held[20] = 0;
    held[30] = Schema::kNoMetric;
    const std::vector<bool> marked = Analysis::HeldFields(withDiffs(held), {});
    EXPECT_FALSE(marked[20]);
    EXPECT_FALSE(marked[30]);

    // A scene of held drawings after a cut does not lend its contrast to the moving scene before it.
    std::vector<double> cut = moving;
    cut.insert(cut.end(), held.begin(), held.end());
    const std::vector<bool> acrossCut = Analysis::HeldFields(withDiffs(cut), {100});
    for (int f = 0; f < 100; ++f)
        EXPECT_FALSE(acrossCut[static_cast<std::size_t>(f)]) << "field " << f;
    EXPECT_TRUE(acrossCut[104]);
}

} // namespace
