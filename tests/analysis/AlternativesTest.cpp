// A cycle's alternatives: the rows' frames, the frames they change and the neighbours they touch,
// for a table of current decisions and patterns; taking a row leaves what the row showed (and the
// suggestion's row writes what G writes); and the small planner input of a row's pictures plans the
// cycle's frames exactly as the whole clip's input would after the row is taken.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "analysis/Alternatives.h"
#include "analysis/Suggestions.h"
#include "plugin/IvtcPlan.h"
#include "project/DocumentEditor.h"
#include "project/FieldOrder.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace {

using nlohmann::json;
using Analysis::AlternativeFrame;
using Analysis::AlternativesStatus;

// Checks that an alternatives row keeps its word: the frames and flags it announces, the document
// left once its writes are applied, and the plan made from a small window at its cycle. The cases
// start from the default cadence as a JSON document, bend it with SetCodes, WithNoMatchChoice or a
// video range, and pair it with a made-up analysis from AnalysisWith, so no picture is measured.
// RowCases feeds two of the tests: a case added there is checked both for what its row shows and
// for what taking the row leaves.
constexpr int kFields = 60; // six cycles
// This cycle has whole cycles on both sides, so a row can take a field back from the one before or
// reach into the one after. Its fields are 20 to 29.
constexpr int kCycle = 2;
constexpr int kNone = Project::kNoPosition;

int PatternIndex(std::array<int, 4> first)
{
    // A pattern is named by the first positions of its frames and looked up, so a case does not
    // depend on its index in the list. The check is an EXPECT because an ASSERT returns no value
    // and would not compile in this function.
    const auto& patterns = Analysis::Patterns();
    const auto found = std::find(patterns.begin(), patterns.end(), Analysis::Pattern{first});
    EXPECT_NE(found, patterns.end());
    return static_cast<int>(found - patterns.begin());
}

json DefaultDocument()
{
    json document = Project::CreateDocument("clip.vpy");
    // The cadence covers all 60 fields; the test of a short last cycle passes a smaller field
    // count instead of building a shorter document.
    Project::AppendDefaultCadence(document, 0, kFields);
    return document;
}

// Every cycle measured, with the same suggestion and runner-up.
Analysis::ClipAnalysis AnalysisWith(int suggested, int runnerUp)
{
    Analysis::ClipAnalysis analysis;
    analysis.cycles.resize(kFields / Schema::kFieldsPerCycle);
    for (Analysis::CycleAnalysis& cycle : analysis.cycles) {
        cycle.measured = true;
        cycle.suggested = suggested;
        // The three scores differ, so a row that carried the wrong one would fail the test.
        cycle.suggestedScore = 0.25;
        cycle.runnerUp = runnerUp;
        cycle.runnerUpScore = 1.5;
        cycle.currentScore = 2;
    }
    return analysis;
}

// The document with the changes made through an editor.
json Edited(json document, const std::function<void(Project::DocumentEditor&)>& edit)
{
    // The editor works on this function's own copy, so the case's document stays as it was and can
    // be edited again another way for comparison.
    Project::DocumentEditor editor(document);
    edit(editor);
    return document;
}

void SetCodes(json& document, int firstField, const std::vector<int>& codes)
{
    for (std::size_t i = 0; i < codes.size(); ++i)
        document[Schema::kActionsKey][firstField + static_cast<int>(i)] = codes[i];
}

json WithNoMatchChoice(json document, int filmFrame, const char* value)
{
    // Film frames are numbered through the clip, four to a cycle: the last frame of cycle 2 is 4 *
    // 2 + 3 = 11.
    document[Schema::kNoMatchKey][Project::NoMatchKey(filmFrame)] = value;
    return document;
}

// One document, the pattern suggested for its cycle, and what the row must show. Positions count
// from the cycle's first field, so 10 is the next cycle's first field. Each expected pair names
// the even position first: a frame that starts at 1 is {2, 1}. The flag beside a pair says whether
// the frame differs from what the document gives now.
struct RowCase {
    const char* name;
    json document;
    std::array<int, 4> pattern;
    std::vector<AlternativeFrame> frames;
    bool changesCycleBefore;
    bool changesNextCycle;
};

std::vector<RowCase> RowCases()
{
    const json cadence = DefaultDocument();
    json takenByBefore = cadence; // the cycle before takes this cycle's first field into its last frame
    // Fields 18, 19 and 20 get the codes 8, 7 and 9; field 20 is position 0 of cycle 2.
    SetCodes(takenByBefore, kCycle * 10 - 2, {8, 7, 9});
    json video = cadence;
    // Both ends of a range belong to it, so {2, 2} makes cycle 2 video.
    video[Schema::kVideoRangesKey] = json::array({json::array({kCycle, kCycle})});
    return {
        {"the current decisions change nothing", cadence, {0, 2, 5, 8}, {{{0, 1}, false}, {{2, 3}, false}, {{6, 5}, false}, {{8, 9}, false}}, false, false},
        {"a shifted phase changes the frames it weaves otherwise", cadence, {0, 3, 5, 8},
         {{{0, 1}, false}, {{4, 3}, true}, {{6, 5}, false}, {{8, 9}, false}}, false, false},
        {"taking the next cycle's first field touches the next cycle", cadence, {1, 3, 6, 9},
         {{{2, 1}, true}, {{4, 3}, true}, {{6, 7}, true}, {{10, 9}, true}}, false, true},
        {"a last frame without a match shows the frame before", cadence, {0, 2, 5, kNone},
         {{{0, 1}, false}, {{2, 3}, false}, {{6, 5}, false}, {{kNone, kNone}, true}}, false, false},
        {"a frame without a match that shows the next cycle", WithNoMatchChoice(cadence, 4 * kCycle + 3, Schema::kNoMatchNextValue),
         {0, 2, 5, kNone}, {{{0, 1}, false}, {{2, 3}, false}, {{6, 5}, false}, {{kNone, kNone}, true}}, false, false},
        {"the cycle before loses the field it took", takenByBefore, {0, 2, 5, 8},
         {{{0, 1}, true}, {{2, 3}, false}, {{6, 5}, false}, {{8, 9}, false}}, true, false},
        {"a dropped first field stays the cycle before's", takenByBefore, {1, 3, 5, 8},
         {{{2, 1}, true}, {{4, 3}, true}, {{6, 5}, false}, {{8, 9}, false}}, false, false},
        {"a video cycle's five frames do not follow the decisions", video, {1, 3, 5, 8},
         {{{0, 1}, false}, {{2, 3}, false}, {{4, 5}, false}, {{6, 7}, false}, {{8, 9}, false}}, false, false},
    };
}

TEST(AlternativesTest, RowsShowTheFramesEachPatternGivesAndWhatChanges)
{
    for (const RowCase& c : RowCases()) {
        SCOPED_TRACE(c.name);
        // The runner-up is the same in each case; only its kind and score are checked here.
        const Analysis::ClipAnalysis analysis = AnalysisWith(PatternIndex(c.pattern), PatternIndex({1, 3, 5, 7}));
        const Analysis::Alternatives alternatives =
            Analysis::AlternativesOf(&analysis, c.document, Project::VideoCycles(c.document), kFields, kCycle);
        // These two must stop the case when they fail, since the rows are indexed below.
        ASSERT_EQ(alternatives.status, AlternativesStatus::Ready);
        ASSERT_EQ(alternatives.rows.size(), 2u);
        const Analysis::AlternativeRow& row = alternatives.rows[0];
        EXPECT_EQ(row.kind, Analysis::AlternativeKind::Suggestion);
        EXPECT_EQ(row.score, 0.25);
        EXPECT_EQ(alternatives.rows[1].kind, Analysis::AlternativeKind::RunnerUp);
        EXPECT_EQ(alternatives.rows[1].score, 1.5);
        EXPECT_EQ(alternatives.currentScore, 2);
        EXPECT_EQ(row.frames, c.frames);
        EXPECT_EQ(row.changesCycleBefore, c.changesCycleBefore);
        EXPECT_EQ(row.changesNextCycle, c.changesNextCycle);
        // The default cadence is the pattern {0, 2, 5, 8}. Where the cycle before has taken field
        // 20, even that pattern has to write a new code to get it back, so the case does not count
        // as the current decisions. The video cycle's codes change too, although its five frames
        // stay the same.
        const bool currentDecisions = c.pattern == std::array<int, 4>{0, 2, 5, 8} && !c.changesCycleBefore;
        // The suggestion names each field's frame in its note, as G does; only other decisions change codes.
        const bool codesChange = std::any_of(row.writes.begin(), row.writes.end(), [&](const Analysis::FieldWrite& write) {
            return Project::ActionCode(c.document, write.field) != write.code;
        });
        EXPECT_EQ(codesChange, !currentDecisions);
    }
}

TEST(AlternativesTest, TakingARowLeavesWhatItShowedAndTheSuggestionsRowIsWhatGWrites)
{
    for (const RowCase& c : RowCases()) {
        SCOPED_TRACE(c.name);
        const int pattern = PatternIndex(c.pattern);
        // The runner-up only has to be another pattern than the suggestion.
        const Analysis::ClipAnalysis analysis = AnalysisWith(pattern, pattern == 0 ? 1 : 0);
        const Project::RangeSet video = Project::VideoCycles(c.document);
        const Analysis::AlternativeRow row = Analysis::AlternativesOf(&analysis, c.document, video, kFields, kCycle).rows[0];

        const json taken = Edited(c.document, [&](Project::DocumentEditor& editor) { Analysis::ApplyWrites(editor, row.writes); });
        const json suggested = Edited(c.document, [&](Project::DocumentEditor& editor) {
            EXPECT_TRUE(Analysis::ApplySuggestion(editor, analysis, kCycle, kFields));
        });
        // Whole documents are compared, so a note or code that only one of the two ways writes
        // shows up.
        EXPECT_EQ(taken, suggested);

        const Analysis::AlternativeRow after = Analysis::AlternativesOf(&analysis, taken, video, kFields, kCycle).rows[0];
        // Once taken, the row has nothing left to write, and it shows the same frames with none
        // marked as changed.
        EXPECT_TRUE(after.writes.empty());
        std::vector<AlternativeFrame> unchanged = row.frames;
        for (AlternativeFrame& frame : unchanged)
            frame.changed = false;
        EXPECT_EQ(after.frames, unchanged);
    }
}

TEST(AlternativesTest, NoRowsWithoutAnAnalysisOfTheCycle)
{
    const json document = DefaultDocument();
    // Each analysis spoils one thing: a single cycle's measurement, the clip's cadence, or the
    // runner-up, where -1 stands for none.
    Analysis::ClipAnalysis unmeasured = AnalysisWith(0, 1);
    unmeasured.cycles[kCycle].measured = false;
    Analysis::ClipAnalysis flat = AnalysisWith(0, 1);
    flat.noCadence = true;
    Analysis::ClipAnalysis noRunnerUp = AnalysisWith(0, -1);
    const Analysis::ClipAnalysis measured = AnalysisWith(0, 1);
    // The table points to the analyses above, which must outlive it. The trailing cycle has index
    // 60 / 10 = 6, one past the six that AnalysisWith fills.
    const struct {
        const char* name;
        const Analysis::ClipAnalysis* analysis;
        int cycle;
        AlternativesStatus status;
        std::size_t rows;
    } cases[] = {
        {"no analysis", nullptr, kCycle, AlternativesStatus::NoAnalysis, 0},
        {"the cycle is not measured", &unmeasured, kCycle, AlternativesStatus::NotMeasured, 0},
        {"a trailing part cycle has no analysis", &measured, kFields / 10, AlternativesStatus::NotMeasured, 0},
        {"no cadence can be told", &flat, kCycle, AlternativesStatus::NoCadence, 0},
        {"no runner-up: the suggestion alone", &noRunnerUp, kCycle, AlternativesStatus::Ready, 1},
        {"both rows", &measured, kCycle, AlternativesStatus::Ready, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const Analysis::Alternatives alternatives = Analysis::AlternativesOf(c.analysis, document, {}, kFields, c.cycle);
        EXPECT_EQ(alternatives.status, c.status);
        EXPECT_EQ(alternatives.rows.size(), c.rows);
    }
}

TEST(AlternativesTest, TheClipsShortLastCycleShowsOnlyTheFramesItGives)
{
    // Five fields of the last cycle: the default cadence puts them into its first two frames.
    constexpr int kShortClip = kFields - 5;
    // With 55 fields the last cycle is 55 / 10 = 5 and holds fields 50 to 54, positions 0 to 4.
    // Index 0 is the default cadence's pattern.
    const Analysis::ClipAnalysis analysis = AnalysisWith(0, PatternIndex({1, 3, 5, 7}));
    const Analysis::Alternatives alternatives =
        Analysis::AlternativesOf(&analysis, DefaultDocument(), {}, kShortClip, kShortClip / 10);
    ASSERT_EQ(alternatives.rows.size(), 2u);
    // The third frame of either pattern would start at position 5, past the clip's end, so each
    // row shows two frames.
    EXPECT_EQ(alternatives.rows[0].frames, (std::vector<AlternativeFrame>{{{0, 1}, false}, {{2, 3}, false}}));
    EXPECT_EQ(alternatives.rows[1].frames, (std::vector<AlternativeFrame>{{{2, 1}, true}, {{4, 3}, true}}));
    for (const Analysis::FieldWrite& write : alternatives.rows[1].writes)
        EXPECT_LT(write.field, kShortClip);
}

// The planned frames of the cycle, their fields counted from the cycle's first one.
std::vector<Ivtc::PlannedFrame> CycleFrames(const std::vector<Ivtc::PlannedFrame>& plan, int first, int count, int firstField)
{
    std::vector<Ivtc::PlannedFrame> frames(plan.begin() + first, plan.begin() + first + count);
    for (Ivtc::PlannedFrame& frame : frames) {
        // Fields and shown frames are made relative, so that a plan of the whole clip and one of
        // the window can be compared number by number.
        frame.firstField -= firstField;
        frame.secondField -= firstField;
        frame.shownFrame -= first;
    }
    return frames;
}

TEST(AlternativesTest, TheWindowPlansTheCyclesFramesAsTheWholeClipWouldAfterTheRowIsTaken)
{
    json nextIsVideo = WithNoMatchChoice(DefaultDocument(), 4 * kCycle + 3, Schema::kNoMatchNextValue);
    // Cycles 3 and 4 become video, so film frame 11, the last of cycle 2, has a video frame after
    // it to show.
    nextIsVideo[Schema::kVideoRangesKey] = json::array({json::array({kCycle + 1, kCycle + 2})});
    json oneField = WithNoMatchChoice(DefaultDocument(), 4 * kCycle + 3, Schema::kNoMatchOneFieldValue);
    json shortList = DefaultDocument(); // the default cadence's entries past the stored ones
    // get_ref reaches the stored array itself, so the resize cuts the document to 25 entries, in
    // the middle of cycle 2.
    shortList[Schema::kActionsKey].get_ref<json::array_t&>().resize(10 * kCycle + 5);
    json recorded = DefaultDocument();
    Project::RecordClip(recorded, kFields, false);
    const struct {
        const char* name;
        json document;
        int cycle;
        std::array<int, 4> pattern;
    } cases[] = {
        {"a shifted phase", DefaultDocument(), kCycle, {1, 3, 5, 7}},
        {"the next cycle's first field", DefaultDocument(), kCycle, {1, 3, 6, 9}},
        {"a frame that shows the next one, which is video", nextIsVideo, kCycle, {0, 2, 5, kNone}},
        {"the one-field choice with no field left shows the frame before", oneField, kCycle, {0, 2, 4, kNone}},
        {"the last whole cycle", DefaultDocument(), kFields / 10 - 1, {0, 3, 5, 7}},
        {"a recorded field order", recorded, kCycle, {0, 2, 5, 8}},
        {"fewer stored entries than fields", shortList, kCycle, {1, 3, 5, 7}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The same writes go both ways: applied to the full document, and handed to
        // WindowPlanInput together with the document as it was before.
        const std::vector<Analysis::FieldWrite> writes =
            Analysis::PatternWrites(c.document, Analysis::Patterns()[static_cast<std::size_t>(PatternIndex(c.pattern))], c.cycle, kFields);
        const json taken = Edited(c.document, [&](Project::DocumentEditor& editor) { Analysis::ApplyWrites(editor, writes); });
        const Analysis::AlternativeWindow window = Analysis::WindowOf(c.cycle, kFields);
        const Project::PlanInput input = Analysis::WindowPlanInput(c.document, writes, c.cycle, kFields);
        // The planner sees the window as a clip of its own, so the recorded field order has to
        // come along with it.
        EXPECT_EQ(Project::RecordedClipOf(input.members).topFieldFirst, Project::RecordedClipOf(c.document).topFieldFirst);

        // The cycle's place in the whole plan is asked for, not computed as four per cycle,
        // because a video cycle gives five frames.
        const Project::CycleOutputFrames frames = Project::OutputFramesOfCycle(Project::VideoCycles(taken), c.cycle);
        const auto whole = CycleFrames(Ivtc::PlanOutputFrames(taken, kFields), frames.first, frames.count, window.firstField);
        // The window begins with the cycle, so its first frame and first field are already 0. It
        // may plan further frames after the cycle's own, which are cut off here.
        const auto small = CycleFrames(Ivtc::PlanOutputFrames(input, window.fieldCount), 0, frames.count, 0);
        // A difference in length must end the case before small is indexed by whole's count.
        ASSERT_EQ(small.size(), whole.size());
        for (std::size_t k = 0; k < whole.size(); ++k) {
            SCOPED_TRACE(k);
            EXPECT_EQ(small[k].firstField, whole[k].firstField);
            EXPECT_EQ(small[k].secondField, whole[k].secondField);
            EXPECT_EQ(small[k].shownFrame, whole[k].shownFrame);
            EXPECT_EQ(small[k].build, whole[k].build);
            EXPECT_EQ(small[k].video, whole[k].video);
        }
    }
}

} // namespace
