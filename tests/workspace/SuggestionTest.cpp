// Taking the analysis's suggestions in the workspace: G over a field takes the active cycle's,
// Shift+G its scene's, the menu's command every unedited cycle's; each is one undo step that marks
// the project modified, and undo brings the document back exactly. The analysis here is made from
// synthetic measures of a clip whose cadence breaks in cycle 12.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "analysis/Suggestions.h"
#include "shell/Keys.h"
#include "tests/analysis/SyntheticMeasures.h"
#include "tests/workspace/ViewFixture.h"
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
        auto session = std::make_unique<AnalysisSession>(*layer->m_VSAPI);
        session->script = layer->m_Script; // none: the session belongs to the workspace as it is
        session->fieldCount = kFields;
        session->measures = SyntheticMeasures::Measure(kClip);
        layer->m_Analysis = std::move(session);
        Frame();
        ASSERT_NE(layer->CurrentAnalysis(), nullptr);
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
    session->script = layer->m_Script;
    session->fieldCount = kLongFields;
    session->measures = SyntheticMeasures::Measure(clip);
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
