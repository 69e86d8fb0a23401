// The workspace in windows down to a small laptop's 1024 x 640: every panel lies inside the window
// and keeps its rows in view (a timeline strip and its legend; the position and the status line in
// Controls), and the help overlay is laid out inside the window without cutting its text.
#include <algorithm>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "diagnostics/Diagnostics.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"
#include "workspace/KeyTable.h"
#include "workspace/PanelLayout.h"

namespace ViewsTest {
namespace {

constexpr const char* kPanels[] = {"Fields", "Output", "Timeline", "Controls"};
constexpr float kLeastStripHeight = 32.0f;

class SmallWindowTest : public ViewFixture, public ::testing::WithParamInterface<ImVec2> {
protected:
    void SetUp() override
    {
        ImGui::GetIO().DisplaySize = GetParam();
        PanelLayout::Splits() = Navigation::kDefaultSplits;
    }
    void TearDown() override { PanelLayout::Splits() = Navigation::kDefaultSplits; }

    static bool Inside(const ImRect& inner, const ImRect& outer)
    {
        return inner.Min.x >= outer.Min.x && inner.Min.y >= outer.Min.y && inner.Max.x <= outer.Max.x &&
               inner.Max.y <= outer.Max.y;
    }
    static ImRect Display() { return ImRect(ImVec2(0.0f, 0.0f), ImGui::GetIO().DisplaySize); }
};

TEST_P(SmallWindowTest, EveryPanelKeepsItsRowsInView)
{
    Load(DefaultDocument(195), 195, 4);
    Diagnostics::Write("Script film.vpy line 3: NameError: name 'clip' is not defined");
    Frame();
    Frame();

    for (const char* name : kPanels) {
        const ImGuiWindow* panel = ImGui::FindWindowByName(name);
        ASSERT_NE(panel, nullptr) << name;
        EXPECT_TRUE(Inside(panel->Rect(), Display())) << name << " lies outside the window";
    }
    const ImGuiWindow* timeline = ImGui::FindWindowByName("Timeline");
    EXPECT_GE(timeline->InnerRect.GetHeight(), kLeastStripHeight + ImGui::GetTextLineHeightWithSpacing());
    EXPECT_NE(WindowText(*rig.DrawData(), "Timeline").find("defaultcadence"), std::string::npos)
        << "the legend is in view";
    // Text below a window's visible part draws no glyphs, so what reads back is what the user sees.
    const std::string controls = WindowText(*rig.DrawData(), "Controls");
    EXPECT_NE(controls.find("Cycle4of20"), std::string::npos) << controls;
    EXPECT_NE(controls.find("NameError:name'clip'isnotdefined"), std::string::npos) << controls;
}

TEST_P(SmallWindowTest, HelpOverlayLiesInsideTheWindowWithNothingCut)
{
    Load(DefaultDocument(30), 30, 0);
    PressInFrame({Key::F1});
    // The overlay sizes itself to its text over its first frames.
    for (int i = 0; i < 3; ++i)
        Frame();
    const ImGuiWindow* help = ImGui::FindWindowByName("Keys and mouse (F1 or Escape closes)");
    ASSERT_NE(help, nullptr);
    ASSERT_TRUE(help->Active);
    EXPECT_TRUE(Inside(help->Rect(), Display()));
    // Nothing reaches past the right edge: the content is no wider than the room beside the scrollbar.
    EXPECT_LE(help->ContentSize.x, help->InnerRect.GetWidth() - help->WindowPadding.x * 2.0f + 1.0f);
    // The longest text of the cell keys' column reads whole.
    const KeyTable::Binding* longest = nullptr;
    for (const KeyTable::Binding& binding : KeyTable::kBindings)
        if (binding.scope != KeyTable::Scope::Anywhere &&
            (!longest || std::string(binding.help).size() > std::string(longest->help).size()))
            longest = &binding;
    ASSERT_NE(longest, nullptr);
    std::string text = longest->help;
    text.erase(std::remove(text.begin(), text.end(), ' '), text.end());
    // Scrolled to its end, the overlay shows the last lines too.
    // (FLT_MAX is the library's "no scroll asked for".)
    ImGui::SetScrollY(ImGui::FindWindowByName("Keys and mouse (F1 or Escape closes)"), 1.0e6f);
    Frame();
    std::string shown = WindowText(*rig.DrawData(), "Keys and mouse");
    ImGui::SetScrollY(ImGui::FindWindowByName("Keys and mouse (F1 or Escape closes)"), 0.0f);
    Frame();
    shown += WindowText(*rig.DrawData(), "Keys and mouse");
    EXPECT_NE(shown.find(text), std::string::npos) << text << " in " << shown;
}

INSTANTIATE_TEST_SUITE_P(Sizes, SmallWindowTest,
                         ::testing::Values(ImVec2(1024.0f, 640.0f), ImVec2(1280.0f, 720.0f), ImVec2(1600.0f, 900.0f)),
                         [](const ::testing::TestParamInfo<ImVec2>& param) {
                             return std::to_string(static_cast<int>(param.param.x)) + "x" +
                                    std::to_string(static_cast<int>(param.param.y));
                         });

} // namespace
} // namespace ViewsTest
