// Taking the analysis's suggestions in the workspace: G over a field takes the active cycle's,
// Shift+G its scene's, the menu's command every unedited cycle's; each is one undo step that marks
// the project modified, and undo brings the document back exactly. The analysis here is made from
// synthetic measures of a clip whose cadence breaks in cycle 12. The session lasts as long as its
// field clip, and what it gives the timeline outlasts a rebuild of the timeline's store.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "analysis/Suggestions.h"
#include "shell/Keys.h"
#include "tests/analysis/SyntheticMeasures.h"
#include "tests/workspace/ViewFixture.h"
#include "navigation/CycleStates.h"
#include "navigation/LookList.h"
#include "project/FieldKeys.h"
#include "project/ReviewedCycles.h"
#include "workspace/CellLabel.h"
#include "workspace/CadenceAnalysis.h"

namespace ViewsTest {
namespace {

constexpr int kFields = 400;
// Pulldown from phase 0, then phase 2 from frame 61 (field 122, cycle 12); a scene from film 120.
const SyntheticMeasures::SyntheticClip kClip{{2, {{0, 0}, {61, 2}}, {120}}, kFields / 2};

class SuggestionTest : public ViewFixture {
protected:
    void SetUp() override
    {
        json document = DefaultDocument(kFields);
        Load(document, kFields, 14);
        AttachAnalysis(SyntheticMeasures::Measure(kClip));
    }

    using json = nlohmann::json;

    // The cycles whose codes differ between two documents.
    static std::vector<int> ChangedCycles(const json& a, const json& b)
    {
        std::vector<int> cycles;
        for (int c = 0; c < kFields / 10; ++c)
            for (int f = 10 * c; f < 10 * c + 11 && f < kFields; ++f)
                if (a[Schema::kActionsKey][f] != b[Schema::kActionsKey][f]) {
                    cycles.push_back(c);
                    break;
                }
        return cycles;
    }

    void UndoAndCheck(const json& before)
    {
        rig.SetModifiers(true);
        PressInFrame({Key::Z});
        rig.SetModifiers(false);
        EXPECT_EQ(layer->m_Project, before);
        EXPECT_FALSE(layer->IsModified());
    }
};

TEST_F(SuggestionTest, GTakesTheActiveCyclesSuggestion)
{
    const json before = layer->m_Project;
    HoverField(3);
    PressInFrame({Key::G});
    EXPECT_EQ(ChangedCycles(before, layer->m_Project), std::vector<int>{14});
    EXPECT_TRUE(layer->IsModified());
    EXPECT_EQ(layer->m_History.StepCount(), 1u);
    // After the edit the cycle weaves clean frames: no longer a better pattern there.
    Frame();
    ASSERT_NE(layer->CurrentAnalysis(), nullptr);
    EXPECT_FALSE(layer->CurrentAnalysis()->cycles[14].reasons & Analysis::kBetterPattern);
    UndoAndCheck(before);
}

// The marks under the fields name the output frame as the keys do ("> 2", "> \u2013" for none), in the
// labels' white; a reviewed cycle has none. The rig reads the glyphs without spaces, an en dash as its
// low byte.
TEST_F(SuggestionTest, MarksNameTheOutputFrameAsTheKeysDoAndAReviewedCycleHasNone)
{
    const Analysis::ClipAnalysis& analysis = *layer->CurrentAnalysis();
    // Each slot's mark as the rig reads it; slot 10 belongs to cycle 15.
    std::vector<std::string> marks(ExampleLayer::kFieldSlots);
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot) {
        const int field = 140 + slot;
        const Analysis::CycleAnalysis& cycle = analysis.cycles[static_cast<size_t>(field / 10)];
        if (cycle.suggested < 0)
            continue;
        const int code = Analysis::CodesOf(Analysis::Patterns()[static_cast<size_t>(cycle.suggested)])[field % 10];
        if (code < 0 || Project::ActionCode(layer->m_Project, field) == code)
            continue;
        const int frame = Project::OutputFrameOfKeyCode(code);
        marks[static_cast<size_t>(slot)] = frame < 0 ? std::string(">\x13") : ">" + std::to_string(frame + 1);
    }
    // The panel's title is drawn in the same white, before the cells.
    std::string expected = "Fields";
    for (const std::string& mark : marks)
        expected += mark;
    ASSERT_NE(expected, "Fields" + marks.back()) << "cycle 14 is off the suggested pattern";
    Frame();
    EXPECT_EQ(WindowTextOfColor(*rig.DrawData(), "Fields", CellLabel::kTextColor), expected);

    PressInFrame({Key::M});
    Frame();
    EXPECT_TRUE(Project::IsReviewed(layer->m_Project, 14));
    EXPECT_EQ(WindowTextOfColor(*rig.DrawData(), "Fields", CellLabel::kTextColor), "Fields" + marks.back());
}

TEST_F(SuggestionTest, ShiftGTakesTheScenesSuggestions)
{
    // The scene from film frame 120 begins at a field the analysis suggests; accepted first, it
    // bounds the scene of cycle 14.
    layer->AcceptSuggestedSceneChanges();
    Frame();
    const json before = layer->m_Project;
    const auto& sceneChanges = before[Schema::kSceneChangesKey];
    ASSERT_EQ(sceneChanges.size(), 1u);
    const int sceneStart = sceneChanges[0].get<int>();
    HoverField(3);
    rig.SetModifiers(false, true);
    PressInFrame({Key::G});
    rig.SetModifiers(false);
    const std::vector<int> changed = ChangedCycles(before, layer->m_Project);
    ASSERT_FALSE(changed.empty());
    EXPECT_LE(changed.back(), sceneStart / 10);
    EXPECT_GE(changed.front(), 12);
    EXPECT_EQ(layer->m_History.StepCount(), 2u);
    rig.SetModifiers(true);
    PressInFrame({Key::Z});
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_Project, before);
}

TEST_F(SuggestionTest, ApplyToEveryUneditedCycleLeavesEditedOnesAlone)
{
    // A hand edit in cycle 30 keeps its codes.
    layer->ApplyEdit("hand edit", 30, [](Project::DocumentEditor& editor) { Project::SetAction(editor, 300, 2); });
    Frame();
    const json before = layer->m_Project;
    layer->ApplySuggestionsToUneditedCycles();
    const std::vector<int> changed = ChangedCycles(before, layer->m_Project);
    EXPECT_FALSE(changed.empty());
    EXPECT_EQ(std::count(changed.begin(), changed.end(), 30), 0);
    EXPECT_EQ(layer->m_Project[Schema::kActionsKey][300], before[Schema::kActionsKey][300]);
    EXPECT_EQ(layer->m_History.StepCount(), 2u); // one step for all of them
    rig.SetModifiers(true);
    PressInFrame({Key::Z});
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_Project, before);
}

// After "Apply suggestions to every unedited cycle", the cycles . visits are the ones the count and the
// Needs a look list give, in the frame the user sees next.
TEST_F(SuggestionTest, AfterApplyingEverySuggestionTheWalkTheCountAndTheListAgree)
{
    layer->ApplyEdit("hand edit", 30, [](Project::DocumentEditor& editor) { Project::SetAction(editor, 302, 8); });
    layer->ApplySuggestionsToUneditedCycles();
    Frame();
    Frame();
    std::vector<int64_t> listed;
    for (const Navigation::LookEntry& entry : layer->m_Navigation.lookList.entries)
        listed.push_back(entry.cycle);
    ASSERT_FALSE(listed.empty()) << "the hand edit leaves a frame without a match";
    std::vector<int64_t> walked;
    layer->m_ActiveCycle = 0;
    Frame();
    if (layer->m_Navigation.cycles.Flags(0) & Navigation::kNeedsALook)
        walked.push_back(0);
    for (;;) {
        const int32_t before = layer->m_ActiveCycle;
        PressInFrame({Key::Period});
        if (layer->m_ActiveCycle == before)
            break;
        walked.push_back(layer->m_ActiveCycle);
    }
    EXPECT_EQ(walked, listed);
    EXPECT_EQ(layer->m_Navigation.cycles.NeedsALookCount(), static_cast<int64_t>(listed.size()));
    const std::string controls = WindowText(*rig.DrawData(), "Controls");
    EXPECT_NE(controls.find(std::to_string(listed.size()) + "cyclesneedalook"), std::string::npos) << controls;
}

// The measures are of one field clip: when it is made anew (another script, perhaps at the address
// of the one before, or another field order), nothing of the old analysis is offered.
TEST_F(SuggestionTest, ANewFieldClipEndsTheSession)
{
    layer->ForgetFrames(Video::Clip::Fields); // what a load or a rebuild of the field clip does
    Frame();
    EXPECT_EQ(layer->m_Analysis, nullptr);
    EXPECT_EQ(layer->CurrentAnalysis(), nullptr);
    const json before = layer->m_Project;
    HoverField(3);
    PressInFrame({Key::G});
    EXPECT_EQ(layer->m_Project, before);
}

// The timeline's store drops the analysis when it is rebuilt (a replaced document, another field
// count): the workspace gives it everything again, suspects and heat, also when the analysis found no
// suspect at all.
struct RebuildCase {
    const char* name;
    std::vector<Analysis::FieldMeasure> (*measures)();
    bool anySuspect;
};

std::vector<Analysis::FieldMeasure> BrokenCadence()
{
    return SyntheticMeasures::Measure(kClip);
}

// The right cadence throughout, with the first frame of cycle 5 (fields 50 and 51) combing a little:
// some heat there, too little to suspect anything.
std::vector<Analysis::FieldMeasure> WarmFrame()
{
    std::vector<Analysis::FieldMeasure> measures = SyntheticMeasures::Measure({{2, {{0, 0}}, {}}, kFields / 2});
    measures[50].combNext = measures[51].combPrevious = 0.1 * SyntheticMeasures::kMotionComb;
    return measures;
}

class AnalysisAcrossRebuildTest : public ViewFixture, public ::testing::WithParamInterface<RebuildCase> {};

TEST_P(AnalysisAcrossRebuildTest, TheRebuiltStoreGetsTheSuspectsAndHeatAgain)
{
    Load(DefaultDocument(kFields), kFields, 0);
    auto session = std::make_unique<AnalysisSession>(*layer->m_VSAPI);
    session->clip = layer->m_Fetch.generations.Current(Video::Clip::Fields);
    session->fieldCount = kFields;
    session->measures = GetParam().measures();
    session->state.Opened(true);
    layer->m_Analysis = std::move(session);
    Frame();
    ASSERT_NE(layer->CurrentAnalysis(), nullptr);

    const Navigation::CycleStates& store = layer->m_Navigation.cycles;
    const auto published = [&] {
        std::vector<std::pair<bool, float>> cycles;
        for (int64_t c = 0; c < store.CycleCount(); ++c)
            cycles.emplace_back((store.Flags(c) & Navigation::kSuspect) != 0, store.Heat(c));
        return cycles;
    };
    const auto before = published();
    EXPECT_EQ(store.Summary(0, store.CycleCount()).flags & Navigation::kSuspect ? true : false, GetParam().anySuspect);
    ASSERT_GT(store.Summary(0, store.CycleCount()).heat, 0.0f);

    layer->DocumentReplaced();
    Frame();
    EXPECT_EQ(published(), before);
}

INSTANTIATE_TEST_SUITE_P(Clips, AnalysisAcrossRebuildTest,
                         ::testing::Values(RebuildCase{"ACadenceBreak", BrokenCadence, true},
                                           RebuildCase{"SomeHeatButNoSuspect", WarmFrame, false}),
                         [](const ::testing::TestParamInfo<RebuildCase>& param) { return std::string(param.param.name); });

// A long clip's analysis is made beside the frames: right after the edit there is none to act on,
// and the one that comes is for the edited document.
class LongClipSuggestionTest : public ViewFixture {
protected:
    static constexpr int kLongFields = 12000; // more cycles than a frame analyses itself

    // Frames until the analysis is there (a bound against a hang, not a time the test holds it to).
    bool FramesUntilAnalysed()
    {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(120);
        while (!layer->CurrentAnalysis() && std::chrono::steady_clock::now() < giveUp) {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            Frame();
        }
        return layer->CurrentAnalysis() != nullptr;
    }

    static int CyclesWithABetterPattern(const Analysis::ClipAnalysis& analysis)
    {
        return static_cast<int>(std::count_if(analysis.cycles.begin(), analysis.cycles.end(),
                                              [](const auto& c) { return (c.reasons & Analysis::kBetterPattern) != 0; }));
    }
};

TEST_F(LongClipSuggestionTest, ItsAnalysisIsMadeBesideTheFramesForTheEditedDocument)
{
    // Phase 2 from film frame 2001 (cycle 400): the default cadence is wrong from there on.
    const SyntheticMeasures::SyntheticClip clip{{2, {{0, 0}, {2001, 2}}, {}}, kLongFields / 2};
    Load(DefaultDocument(kLongFields), kLongFields, 0);
    auto session = std::make_unique<AnalysisSession>(*layer->m_VSAPI);
    session->clip = layer->m_Fetch.generations.Current(Video::Clip::Fields);
    session->fieldCount = kLongFields;
    session->measures = SyntheticMeasures::Measure(clip);
    session->state.Opened(true);
    layer->m_Analysis = std::move(session);
    Frame();
    EXPECT_EQ(layer->CurrentAnalysis(), nullptr);
    ASSERT_TRUE(FramesUntilAnalysed());
    EXPECT_GT(CyclesWithABetterPattern(*layer->CurrentAnalysis()), 700);

    layer->ApplySuggestionsToUneditedCycles();
    Frame();
    EXPECT_EQ(layer->CurrentAnalysis(), nullptr);
    ASSERT_TRUE(FramesUntilAnalysed());
    EXPECT_EQ(CyclesWithABetterPattern(*layer->CurrentAnalysis()), 0);
}

} // namespace
} // namespace ViewsTest
