// The alternatives row in the workspace: X shows and hides it; a click on a row or Shift+X takes one
// as one undo step, the suggestion's row exactly as G does; without an analysis the row says why in
// words. The analysis is made from synthetic measures of a clip whose cadence breaks in cycle 12.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "analysis/Alternatives.h"
#include "project/ReviewedCycles.h"
#include "shell/Keys.h"
#include "tests/analysis/SyntheticMeasures.h"
#include "tests/workspace/ViewFixture.h"
#include "workspace/AlternativesState.h"

namespace ViewsTest {
namespace {

constexpr int kFields = 400;
constexpr int kCycle = 14;
const SyntheticMeasures::SyntheticClip kClip{{2, {{0, 0}, {61, 2}}, {120}, {}}, kFields / 2};

// The rig reads a window's glyphs without the spaces.
std::string Glyphs(std::string text)
{
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    return text;
}

class AlternativesRowTest : public ViewFixture {
protected:
    void SetUp() override { Load(DefaultDocument(kFields), kFields, kCycle); }

    std::string OutputText() const { return WindowText(*rig.DrawData(), "Output"); }

    void ShowRow()
    {
        PressInFrame({Key::X});
        Frame();
        ASSERT_TRUE(layer->m_Alternatives && layer->m_Alternatives->shown);
    }

    // Clicks the middle of the row as the last frame drew it.
    void ClickRow(std::size_t row)
    {
        ASSERT_GT(layer->m_Alternatives->rowBounds.size(), row);
        const auto [min, max] = layer->m_Alternatives->rowBounds[row];
        rig.MoveMouse(ImVec2((min.x + max.x) / 2, (min.y + max.y) / 2));
        Frame();
        rig.Click();
        Frame();
    }

    void Undo()
    {
        rig.SetModifiers(true);
        PressInFrame({Key::Z});
        rig.SetModifiers(false);
    }

    // The document as taking the analysis' row of the active cycle leaves it.
    nlohmann::json Taken(std::size_t row) const
    {
        const Analysis::Alternatives alternatives = layer->ActiveAlternatives();
        nlohmann::json document = layer->m_Project;
        Project::DocumentEditor editor(document);
        Analysis::ApplyWrites(editor, alternatives.rows.at(row).writes);
        Project::SetReviewed(editor, kCycle, true);
        return document;
    }
};

TEST_F(AlternativesRowTest, XShowsTheRowsAndShiftXTakesTheNextBestAsOneUndoStep)
{
    AttachAnalysis(SyntheticMeasures::Measure(kClip));
    EXPECT_EQ(OutputText().find(Glyphs("Next best")), std::string::npos);
    ShowRow();
    const Analysis::Alternatives alternatives = layer->ActiveAlternatives();
    ASSERT_EQ(alternatives.rows.size(), 2u);
    const std::string text = OutputText();
    EXPECT_NE(text.find(Glyphs("Alternatives for cycle 14")), std::string::npos) << text;
    EXPECT_NE(text.find(Glyphs("Suggestion (G, or click)")), std::string::npos) << text;
    EXPECT_NE(text.find(Glyphs("Next best (Shift+X, or click)")), std::string::npos) << text;

    const nlohmann::json before = layer->m_Project;
    const nlohmann::json expected = Taken(1);
    ASSERT_NE(expected, before);
    rig.SetModifiers(false, true);
    PressInFrame({Key::X});
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_Project, expected);
    EXPECT_EQ(layer->m_History.StepCount(), 1u);
    EXPECT_TRUE(layer->m_Alternatives->shown);
    Undo();
    EXPECT_EQ(layer->m_Project, before);

    PressInFrame({Key::X});
    Frame();
    EXPECT_FALSE(layer->m_Alternatives->shown);
    EXPECT_EQ(OutputText().find(Glyphs("Next best")), std::string::npos);
}

TEST_F(AlternativesRowTest, AClickTakesARowAndTheSuggestionsRowIsWhatGTakes)
{
    AttachAnalysis(SyntheticMeasures::Measure(kClip));
    ShowRow();
    const nlohmann::json before = layer->m_Project;
    const nlohmann::json nextBest = Taken(1);

    ClickRow(0);
    const nlohmann::json clicked = layer->m_Project;
    EXPECT_NE(clicked, before);
    EXPECT_EQ(layer->m_History.StepCount(), 1u);
    Undo();
    ASSERT_EQ(layer->m_Project, before);
    Frame();
    HoverField(3);
    PressInFrame({Key::G});
    EXPECT_EQ(layer->m_Project, clicked);
    Undo();
    ASSERT_EQ(layer->m_Project, before);

    Frame();
    ClickRow(1);
    EXPECT_EQ(layer->m_Project, nextBest);
    EXPECT_EQ(layer->m_History.StepCount(), 1u);
}

TEST_F(AlternativesRowTest, WithoutAnAnalysisTheRowSaysWhyAndShiftXTakesNothing)
{
    ShowRow();
    EXPECT_NE(OutputText().find(Glyphs("the clip has not been analysed yet")), std::string::npos) << OutputText();
    const nlohmann::json before = layer->m_Project;
    rig.SetModifiers(false, true);
    PressInFrame({Key::X});
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_Project, before);
    EXPECT_EQ(layer->m_History.StepCount(), 0u);

    // While a pass measures, the result at hand is not shown: the row says so.
    AttachAnalysis(SyntheticMeasures::Measure(kClip));
    layer->m_Analysis->state.PassStarted();
    Frame();
    EXPECT_NE(OutputText().find(Glyphs("the analysis is measuring the clip's fields")), std::string::npos) << OutputText();
}

} // namespace
} // namespace ViewsTest
