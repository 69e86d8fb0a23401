// The per-cycle state: what each cycle is, kept right through edits, and the summaries and jumps
// read from it.
#include <random>
#include <vector>

#include <gtest/gtest.h>

#include "navigation/CycleStates.h"
#include "navigation/LookList.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"

namespace {

using namespace Navigation;
using nlohmann::json;

json DefaultDocument(int fieldCount)
{
    json document = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(document, 0, fieldCount);
    return document;
}

void SetCodes(json& document, int firstField, const std::vector<int>& codes)
{
    for (size_t i = 0; i < codes.size(); ++i)
        document[Schema::kActionsKey][static_cast<size_t>(firstField) + i] = codes[i];
}

TEST(CycleStatesTest, EachStateFromItsCycle)
{
    json document = DefaultDocument(65);
    // Cycle 1: frame 0 takes two even fields (a conflict) and frame 1 none (no match).
    SetCodes(document, 10, {0, 1, 0, 8, 8, 5, 4, 8, 6, 7});
    // Cycle 2: frame 3's even field is the next cycle's first field (code 9), which matches.
    SetCodes(document, 20, {0, 1, 2, 3, 8, 5, 4, 8, 8, 7});
    SetCodes(document, 30, {9});
    // A scene starts at field 43: cycle 4 holds it; cycle 5 is the new scene's first cycle and sets
    // its pattern, which cycle 6 (a partial cycle of 5 fields) does not follow.
    document[Schema::kSceneChangesKey] = {43};
    SetCodes(document, 50, {1, 0, 3, 2, 8, 5, 4, 8, 6, 8});

    CycleStates states;
    states.Rebuild(document, 65);
    ASSERT_EQ(states.CycleCount(), 7);
    EXPECT_EQ(states.Flags(0), 0);
    EXPECT_EQ(states.Flags(1), kEdited | kOffPattern | kConflict | kNoMatch | kNeedsALook);
    EXPECT_EQ(states.Flags(2), kEdited | kOffPattern | kNeedsALook);
    // Its first field went to cycle 2, so its frame 0 lacks an even field.
    EXPECT_EQ(states.Flags(3), kEdited | kOffPattern | kNoMatch | kNeedsALook);
    EXPECT_EQ(states.Flags(4), kSceneChange);
    // Swapped codes still pair fields of both parities; frame 3 has no odd field.
    EXPECT_EQ(states.Flags(5), kEdited | kNoMatch | kNeedsALook);
    // Fields 60 to 64 in the default cadence make frames 0 and 1, which match, but they differ from
    // cycle 5, which begins their scene.
    EXPECT_EQ(states.Flags(6), kEdited | kOffPattern | kNeedsALook);
}

// The cycles , and . visit, counted by walking them.
int64_t WalkedCycles(const CycleStates& states)
{
    int64_t walked = 0;
    for (std::optional<int64_t> at = states.NextWith(-1, kNeedsALook); at; at = states.NextWith(*at, kNeedsALook))
        ++walked;
    return walked;
}

// A scene is judged against the pattern most of its whole cycles follow: an edit of its first cycle
// breaks that cycle alone, a scene that changed its pattern as a whole is not off it, and a part cycle
// is judged on its fields.
TEST(CycleStatesTest, OffPatternIsOffTheScenesDominantPattern)
{
    const std::vector<int> shifted{1, 2, 3, 8, 5, 4, 8, 6, 7, 0};
    struct Case {
        const char* name;
        std::vector<std::pair<int, std::vector<int>>> edits; // first field, codes
        std::vector<int64_t> offPattern;
    };
    const Case cases[] = {
        {"the first cycle edited", {{0, {1, 0}}}, {0}},
        {"a middle cycle edited", {{30, {1, 0}}}, {3}},
        {"all but one shifted", {{0, shifted}, {10, shifted}, {20, shifted}, {30, shifted}}, {4, 5}},
        {"a tie goes to the earliest", {{0, shifted}, {10, shifted}, {20, {1, 0}}}, {2, 3, 4, 5}},
        {"the part cycle off on its own fields", {{50, {1, 0}}}, {5}},
        {"the part cycle follows on its own fields",
         {{0, shifted}, {10, shifted}, {20, shifted}, {30, shifted}, {40, shifted}, {50, {1, 2, 3, 8, 5, 4, 8}}},
         {}},
    };
    for (const Case& c : cases) {
        json document = DefaultDocument(57); // cycles 0 to 4 whole, 5 a part cycle of 7 fields
        for (const auto& [field, codes] : c.edits)
            SetCodes(document, field, codes);
        CycleStates states;
        states.Rebuild(document, 57);
        std::vector<int64_t> off;
        for (int64_t cycle = 0; cycle < states.CycleCount(); ++cycle)
            if (states.Flags(cycle) & kOffPattern)
                off.push_back(cycle);
        EXPECT_EQ(off, c.offPattern) << c.name;
    }
}

// A reviewed cycle keeps its reasons but leaves the cycles that need a look, and the count is the walk.
TEST(CycleStatesTest, ReviewedCyclesLeaveTheWalkAndTheCount)
{
    json document = DefaultDocument(60);
    SetCodes(document, 10, {0, 1, 0, 8, 8, 5, 4, 8, 6, 7}); // cycle 1: a conflict and no match
    SetCodes(document, 30, {1, 0});                          // cycle 3: off pattern
    CycleStates states;
    states.Rebuild(document, 60);
    states.SetSuspect(5, true);
    EXPECT_EQ(states.NeedsALookCount(), 3);
    EXPECT_EQ(WalkedCycles(states), 3);

    document[Schema::kReviewedCyclesKey] = {1, 5};
    states.Update(document, {{10, 20}, {50, 60}});
    EXPECT_EQ(states.Flags(1) & (kConflict | kNoMatch | kReviewed | kNeedsALook), kConflict | kNoMatch | kReviewed);
    EXPECT_EQ(states.Flags(5) & (kSuspect | kReviewed | kNeedsALook), kSuspect | kReviewed) << "the suspect bit stays";
    EXPECT_EQ(states.NeedsALookCount(), 1);
    EXPECT_EQ(states.NextWith(-1, kNeedsALook), 3);
    EXPECT_EQ(states.NextWith(3, kNeedsALook), std::nullopt);
    EXPECT_EQ(states.PreviousWith(5, kNeedsALook), 3);

    // The analysis giving its suspects again does not bring a reviewed cycle back.
    states.ClearAnalysis();
    states.SetSuspect(5, true);
    states.SetSuspect(4, true);
    EXPECT_EQ(states.NeedsALookCount(), 2);
    EXPECT_EQ(WalkedCycles(states), 2);
}

// Random edits of codes and scene changes, each followed by an update with the fields it touched,
// must leave the store as a rebuild from the document would.
TEST(CycleStatesTest, UpdatingWithTheTouchedFieldsEqualsRecomputing)
{
    constexpr int kFieldCount = 487;
    json document = DefaultDocument(kFieldCount);
    CycleStates states;
    states.Rebuild(document, kFieldCount);
    std::mt19937 random(7);
    std::uniform_int_distribution<int> anyField(0, kFieldCount - 1);
    std::uniform_int_distribution<int> anyCode(0, 9);

    for (int step = 0; step < 400; ++step) {
        std::vector<Project::FieldRange> touched;
        switch (step % 5) {
        case 0:
        case 1: {
            const int field = anyField(random);
            document[Schema::kActionsKey][static_cast<size_t>(field)] = anyCode(random);
            touched.push_back({field, field + 1});
            break;
        }
        case 2:
            Project::ToggleSceneChange(document, anyField(random));
            break;
        case 3: {
            // A block edit, as a copy over a scene makes.
            const int from = anyField(random);
            const int to = std::min(kFieldCount, from + 40);
            for (int field = from; field < to; ++field)
                document[Schema::kActionsKey][static_cast<size_t>(field)] = Project::DefaultActionCode(field + 2);
            touched.push_back({from, to});
            break;
        }
        case 4: {
            // A reviewed mark set or taken off, as the mark's edit touches its cycle's fields.
            const int cycle = anyField(random) / Schema::kFieldsPerCycle;
            Project::DocumentEditor editor(document);
            Project::SetReviewed(editor, cycle, !Project::IsReviewed(document, cycle));
            touched.push_back({cycle * Schema::kFieldsPerCycle, (cycle + 1) * Schema::kFieldsPerCycle});
            break;
        }
        }
        states.Update(document, touched);

        CycleStates fresh;
        fresh.Rebuild(document, kFieldCount);
        for (int64_t cycle = 0; cycle < fresh.CycleCount(); ++cycle)
            ASSERT_EQ(states.Flags(cycle), fresh.Flags(cycle)) << "cycle " << cycle << " after step " << step;
        ASSERT_EQ(states.NeedsALookCount(), fresh.NeedsALookCount()) << "after step " << step;
        ASSERT_EQ(WalkedCycles(states), states.NeedsALookCount()) << "after step " << step;
    }
}

TEST(CycleStatesTest, SummariesAndJumpsAgreeWithTheCycles)
{
    constexpr int kFieldCount = 1003;
    json document = DefaultDocument(kFieldCount);
    std::mt19937 random(3);
    for (int i = 0; i < 30; ++i)
        document[Schema::kActionsKey][random() % kFieldCount] = static_cast<int>(random() % Schema::kCodeCount);
    document[Schema::kSceneChangesKey] = {0, 55, 300, 1002};
    CycleStates states;
    states.Rebuild(document, kFieldCount);
    states.SetSuspect(77, true);
    states.SetHeat(80, 0.5f);
    const int64_t cycles = states.CycleCount();

    for (const auto& [first, end] : {std::pair<int64_t, int64_t>{0, cycles}, {3, 4}, {10, 57}, {77, 81}, {99, 101}}) {
        CycleSummary expected;
        for (int64_t c = first; c < end; ++c) {
            expected.flags |= states.Flags(c);
            expected.heat = std::max(expected.heat, states.Heat(c));
        }
        const CycleSummary summary = states.Summary(first, end);
        EXPECT_EQ(summary.flags, expected.flags) << first << " to " << end;
        EXPECT_EQ(summary.heat, expected.heat) << first << " to " << end;
    }
    for (const CycleBits mask : {CycleBits{kNeedsALook}, CycleBits{kSceneChange}, CycleBits{kSuspect}}) {
        for (int64_t from = -1; from <= cycles; ++from) {
            std::optional<int64_t> next;
            for (int64_t c = std::max<int64_t>(0, from + 1); c < cycles && !next; ++c)
                if (states.Flags(c) & mask)
                    next = c;
            std::optional<int64_t> previous;
            for (int64_t c = std::min(from - 1, cycles - 1); c >= 0 && !previous; --c)
                if (states.Flags(c) & mask)
                    previous = c;
            EXPECT_EQ(states.NextWith(from, mask), next) << "after " << from;
            EXPECT_EQ(states.PreviousWith(from, mask), previous) << "before " << from;
        }
    }
}

TEST(CycleStatesTest, TheAnalysisBitsOutliveEditsAndGoWithTheAnalysis)
{
    json document = DefaultDocument(200);
    CycleStates states;
    states.Rebuild(document, 200);
    states.SetVideo(5, true);
    states.SetVideo(6, true);
    states.SetSuspect(5, true); // the first cycle of the video range is the one the walk visits
    document[Schema::kActionsKey][52] = Schema::kNoOutputFrame;
    states.Update(document, {{52, 53}});
    EXPECT_EQ(states.Flags(5) & (kVideo | kSuspect), kVideo | kSuspect);
    EXPECT_TRUE(states.Flags(5) & kEdited);
    EXPECT_EQ(states.Flags(6) & (kVideo | kSuspect), kVideo);
    EXPECT_EQ(states.Summary(0, 20).flags & kVideo, kVideo);
    EXPECT_EQ(states.NextWith(-1, kNeedsALook), 5);
    EXPECT_EQ(states.NextWith(5, kNeedsALook), std::nullopt);
    states.ClearAnalysis();
    EXPECT_EQ(states.Flags(6), 0);
    EXPECT_EQ(states.Flags(5) & (kVideo | kSuspect), 0);
}

TEST(CycleStatesTest, CombedOutputFramesNeedALookUntilReviewedAndOutliveANewAnalysis)
{
    json document = DefaultDocument(200);
    CycleStates states;
    states.Rebuild(document, 200);
    states.SetCombedOutput(7, true);
    states.SetCombedOutput(12, true);
    states.SetSuspect(12, true);
    EXPECT_EQ(states.NeedsALookCount(), 2);
    EXPECT_EQ(states.NextWith(-1, kNeedsALook), 7);
    EXPECT_EQ(states.NextWith(-1, kCombedOutput), 7);
    EXPECT_EQ(states.Summary(0, 20).flags & kCombedOutput, kCombedOutput);
    EXPECT_EQ(LookReasonText(states.Flags(7) & kDocumentLookReasons), "an output frame combs");

    // An edit elsewhere and a new cadence analysis keep it; the measure takes it off.
    document[Schema::kActionsKey][52] = Schema::kNoOutputFrame;
    states.Update(document, {{52, 53}});
    states.ClearAnalysis();
    EXPECT_EQ(states.Flags(12) & (kSuspect | kCombedOutput), kCombedOutput);
    EXPECT_EQ(states.NeedsALookCount(), 3) << "cycle 5 is off its pattern now";
    states.SetCombedOutput(12, false);
    EXPECT_EQ(states.Flags(12), 0);

    // A reviewed cycle leaves the walk and the count, with its bit kept.
    document[Schema::kReviewedCyclesKey] = {7};
    states.Update(document, {{70, 80}});
    EXPECT_EQ(states.Flags(7) & (kCombedOutput | kNeedsALook), kCombedOutput);
    EXPECT_EQ(states.NeedsALookCount(), 1);
    EXPECT_EQ(WalkedCycles(states), 1);

    // Another clip or project drops it.
    states.Rebuild(document, 200);
    EXPECT_EQ(states.NextWith(-1, kCombedOutput), std::nullopt);
}

TEST(CycleStatesTest, TinyAndEmptyClipsWork)
{
    CycleStates states;
    states.Rebuild(json(), 0);
    EXPECT_EQ(states.CycleCount(), 0);
    EXPECT_EQ(states.NextWith(0, 0xFF), std::nullopt);
    EXPECT_EQ(states.Summary(0, 10).flags, 0);
    states.Update(json(), {{0, 5}});
    states.SetSuspect(0, true);

    json document = DefaultDocument(4);
    states.Rebuild(document, 4);
    EXPECT_EQ(states.CycleCount(), 1);
    EXPECT_EQ(states.Flags(0), 0); // frames 0 and 1 both match
    states.SetSuspect(0, true);
    EXPECT_EQ(states.NextWith(-1, kNeedsALook), 0);
    EXPECT_EQ(states.PreviousWith(1, kNeedsALook), 0);
}

} // namespace
