// Finding one's way in the workspace: the jump keys, the Go to box, the per-cycle states after edits,
// cells that fit their panels, and the help overlay.
#include <cmath>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "diagnostics/Diagnostics.h"
#include "navigation/CycleStates.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"
#include "workspace/KeyTable.h"
#include "workspace/PanelLayout.h"

namespace ViewsTest {
namespace {

using nlohmann::json;

class NavigationTest : public ViewFixture {
protected:
    // 195 fields: cycles 0 to 19, the last one partial. Scenes start at fields 35 (cycle 3) and 120
    // (cycle 12); cycle 7 puts two even fields into frame 0, and cycle 15 breaks its scene's pattern.
    void LoadClip(int cycle)
    {
        json document = DefaultDocument(kFields);
        document[Schema::kSceneChangesKey] = {120, 35};
        document[Schema::kActionsKey][72] = 0;
        document[Schema::kActionsKey][154] = 2;
        document[Schema::kActionsKey][152] = 8;
        Load(document, kFields, cycle);
    }

    static constexpr int kFields = 195;
};

struct JumpCase {
    const char* name;
    int from;
    int key;
    bool ctrl;
    int to;
};

class JumpTest : public NavigationTest, public ::testing::WithParamInterface<JumpCase> {};

TEST_P(JumpTest, LandsOnTheCycle)
{
    const JumpCase& c = GetParam();
    LoadClip(c.from);
    rig.SetModifiers(c.ctrl);
    PressInFrame({c.key});
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_ActiveCycle, c.to);
}

INSTANTIATE_TEST_SUITE_P(
    Keys, JumpTest,
    ::testing::Values(JumpCase{"HomeGoesToTheFirstCycle", 11, Key::Home, false, 0},
                      JumpCase{"EndGoesToTheLastCycleHoldingAField", 2, Key::End, false, 19},
                      JumpCase{"RightStopsAtTheLastCycle", 19, Key::RightArrow, false, 19},
                      JumpCase{"JStopsAtTheLastCycle", 19, Key::J, false, 19},
                      JumpCase{"LeftStopsAtTheFirstCycle", 0, Key::LeftArrow, false, 0},
                      JumpCase{"PageDownTenForward", 4, Key::PageDown, false, 14},
                      JumpCase{"PageDownStopsAtTheEnd", 15, Key::PageDown, false, 19},
                      JumpCase{"PageUpTenBack", 14, Key::PageUp, false, 4},
                      JumpCase{"PageUpStopsAtTheStart", 4, Key::PageUp, false, 0},
                      JumpCase{"NextSceneChange", 0, Key::RightBracket, false, 3},
                      JumpCase{"NextSceneChangeAfterTheFirst", 3, Key::RightBracket, false, 12},
                      JumpCase{"NoSceneChangeAfterTheLast", 12, Key::RightBracket, false, 12},
                      JumpCase{"PreviousSceneChange", 19, Key::LeftBracket, false, 12},
                      JumpCase{"NextNeedsALook", 0, Key::Period, false, 7},
                      JumpCase{"NextNeedsALookAfterTheConflict", 7, Key::Period, false, 15},
                      JumpCase{"PreviousNeedsALook", 14, Key::Comma, false, 7},
                      JumpCase{"NothingNeedsALookBefore", 7, Key::Comma, false, 7}),
    [](const ::testing::TestParamInfo<JumpCase>& param) { return std::string(param.param.name); });

TEST_F(NavigationTest, AnalysisSuspectsJoinTheCyclesThatNeedALook)
{
    LoadClip(0);
    layer->m_Navigation.cycles.SetSuspect(4, true);
    PressInFrame({Key::Period});
    EXPECT_EQ(layer->m_ActiveCycle, 4);
}

TEST_F(NavigationTest, GoToBoxGoesToThePlaceOrSaysWhyAndStaysOpen)
{
    LoadClip(0);
    rig.SetModifiers(true);
    PressInFrame({Key::G});
    rig.SetModifiers(false);
    // The text field takes the keyboard in the frame after the box opens.
    Frame();
    Frame();
    ASSERT_TRUE(ImGui::IsPopupOpen("Go to", ImGuiPopupFlags_AnyPopupLevel | ImGuiPopupFlags_AnyPopupId));
    // The text field has the keyboard: letters and digits are text, not keys.
    EXPECT_TRUE(ImGui::GetIO().WantTextInput);
    rig.TypeText("c 99");
    Frame();
    PressInFrame({Key::Enter});
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, 0);
    EXPECT_NE(layer->m_Navigation.goToError.find("cycles 0\xE2\x80\x93" "19"), std::string::npos) << layer->m_Navigation.goToError;
    EXPECT_TRUE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupLevel | ImGuiPopupFlags_AnyPopupId));

    // The field keeps the text and takes the keyboard again in the next frame.
    Frame();
    for (int i = 0; i < 4; ++i)
        PressInFrame({Key::Backspace});
    rig.TypeText("f 77");
    Frame();
    PressInFrame({Key::Enter});
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, 7) << layer->m_Navigation.goToText.data() << ": " << layer->m_Navigation.goToError;
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupLevel | ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(layer->m_Project[Schema::kNotesKey][77], "D") << "no key reached the fields while typing";

    rig.SetModifiers(true);
    PressInFrame({Key::G});
    rig.SetModifiers(false);
    Frame();
    PressInFrame({Key::Escape});
    Frame();
    EXPECT_FALSE(ImGui::IsPopupOpen("", ImGuiPopupFlags_AnyPopupLevel | ImGuiPopupFlags_AnyPopupId));
    EXPECT_EQ(layer->m_ActiveCycle, 7);
}

TEST_F(NavigationTest, EditsKeepTheCycleStatesAsARebuildWouldMakeThem)
{
    LoadClip(7);
    const auto expectRebuilt = [this](const char* after) {
        Navigation::CycleStates fresh;
        fresh.Rebuild(layer->m_Project, kFields);
        for (int64_t cycle = 0; cycle < fresh.CycleCount(); ++cycle)
            ASSERT_EQ(layer->m_Navigation.cycles.Flags(cycle), fresh.Flags(cycle)) << "cycle " << cycle << " after " << after;
    };
    HoverField(2);
    PressInFrame({Key::Num1}); // the conflict is mended: field 72 had joined frame 0
    expectRebuilt("key 1");
    EXPECT_EQ(layer->m_Navigation.cycles.Flags(7) & Navigation::kConflict, 0);
    HoverField(10);
    PressInFrame({Key::Num4}); // code 9 on the next cycle's first field
    expectRebuilt("key 4 over slot 10");
    PressInFrame({Key::S}); // a scene starts at field 80
    expectRebuilt("S");
    EXPECT_NE(layer->m_Navigation.cycles.Flags(8) & Navigation::kSceneChange, 0);
    PressInFrame({Key::T}); // copies cycle 7 over its scene
    expectRebuilt("T");
}

// A hand fix of a cycle is a look at it: the key that mends it marks it reviewed in the same undo step,
// and it leaves the walk; undone, both go.
TEST_F(NavigationTest, AHandFixMarksItsCycleReviewed)
{
    struct Fix {
        const char* name;
        bool overOutput;
        int cell;
        int key;
    };
    const Fix fixes[] = {
        {"an output frame key over a field", false, 2, Key::Num1},
        {"F over an output frame", true, 1, Key::F},
    };
    for (const Fix& fix : fixes) {
        SCOPED_TRACE(fix.name);
        LoadClip(7);
        if (fix.overOutput)
            HoverOutput(fix.cell);
        else
            HoverField(fix.cell);
        PressInFrame({fix.key});
        EXPECT_NE(layer->m_Navigation.cycles.Flags(7) & Navigation::kReviewed, 0);
        EXPECT_EQ(layer->m_Navigation.cycles.Flags(7) & Navigation::kNeedsALook, 0);
        EXPECT_EQ(layer->m_Navigation.cycles.NextWith(6, Navigation::kNeedsALook), 15);
        layer->Undo(); // one step undoes the fix and the mark
        Frame();
        EXPECT_NE(layer->m_Navigation.cycles.Flags(7) & Navigation::kNeedsALook, 0);
        EXPECT_FALSE(layer->m_Project.contains(Schema::kReviewedCyclesKey));
    }
}

// The log under "Messages" in Controls keeps earlier lines whole, oldest first, while the status
// line shows the last one; a log longer than its box shows its newest lines. Controls is made taller
// first, as a user drags its splitter up.
TEST_F(NavigationTest, TheMessageLogInControlsShowsEarlierLinesWhole)
{
    LoadClip(0);
    PanelLayout::Splits() = Navigation::Splits{0.30f, 0.50f, 0.55f};
    for (int line = 0; line < 40; ++line)
        Diagnostics::Write("an earlier message " + std::to_string(line) + "\n");
    Diagnostics::Write("Traceback: script.vpy line 3 in <module>");
    Diagnostics::Write("the last message");
    ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    controls->StateStorage.SetInt(controls->GetID("Messages"), 1);
    Frame();
    Frame();
    const std::string text = WindowText(*rig.DrawData(), "Controls");
    const size_t traceback = text.find("Traceback:script.vpyline3in<module>");
    ASSERT_NE(traceback, std::string::npos) << text;
    EXPECT_NE(text.find("thelastmessage", traceback), std::string::npos) << "the log lists lines oldest first: " << text;
    PanelLayout::Splits() = Navigation::kDefaultSplits;
}

TEST_F(NavigationTest, WhereAmIAndTheTimelineShowTheCycle)
{
    LoadClip(19);
    const ImGuiWindow* timeline = ImGui::FindWindowByName("Timeline");
    ASSERT_NE(timeline, nullptr);
    EXPECT_TRUE(timeline->WasActive);
    const std::string controls = WindowText(*rig.DrawData(), "Controls");
    EXPECT_NE(controls.find("Cycle19of20"), std::string::npos) << controls;
    // The scene printed closed: from its first field to its last, the clip's last here.
    const size_t scene = controls.find("scene:fields120");
    ASSERT_NE(scene, std::string::npos) << controls;
    EXPECT_EQ(controls.find("194", scene), scene + std::string("scene:fields120").size() + 1) << controls;

    // A click on the strip's left end goes to cycle 0.
    const ImVec2 strip(timeline->ContentRegionRect.Min.x + 1.0f, timeline->ContentRegionRect.Min.y + 10.0f);
    rig.MoveMouse(strip);
    Frame();
    Frame();
    EXPECT_NE(Tooltip().find("Cycle0of20"), std::string::npos) << Tooltip();
    rig.Click();
    Frame();
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, 0);
}

// The timeline lies right above Controls: its tooltip is raised off the position and status lines,
// also after a Right key while the pointer stays on the strip.
TEST_F(NavigationTest, TheTimelineTooltipLeavesTheControlsLinesInView)
{
    LoadClip(3);
    const ImGuiWindow* timeline = ImGui::FindWindowByName("Timeline");
    ASSERT_NE(timeline, nullptr);
    rig.MoveMouse(ImVec2(timeline->ContentRegionRect.Min.x + 40.0f, timeline->ContentRegionRect.Min.y + 10.0f));
    Frame();
    Frame();
    PressInFrame({Key::RightArrow});
    Frame();
    ASSERT_EQ(layer->m_ActiveCycle, 4);
    const ImGuiWindow* tooltip = ImGui::FindWindowByName("##Tooltip_00");
    ASSERT_NE(tooltip, nullptr);
    ASSERT_TRUE(tooltip->Active) << "the tooltip is shown";
    const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    EXPECT_LE(tooltip->Rect().Max.y, controls->Pos.y) << "the tooltip reaches into Controls";
    EXPECT_NE(WindowText(*rig.DrawData(), "Controls").find("Cycle4of20"), std::string::npos);
}

TEST_F(NavigationTest, HelpListsEveryKeyOfTheTable)
{
    Load(DefaultDocument(30), 30, 0);
    PressInFrame({Key::F1});
    // The overlay sizes itself to its text over its first frames.
    for (int i = 0; i < 3; ++i)
        Frame();
    std::string help = WindowText(*rig.DrawData(), "Keys and mouse");
    ASSERT_FALSE(help.empty());
    for (const KeyTable::Binding& binding : KeyTable::kBindings) {
        std::string key = KeyTable::KeyText(binding);
        std::string helpText = binding.help;
        for (std::string* text : {&key, &helpText})
            text->erase(std::remove(text->begin(), text->end(), ' '), text->end());
        EXPECT_NE(help.find(key), std::string::npos) << key;
        EXPECT_NE(help.find(helpText), std::string::npos) << helpText;
    }
    PressInFrame({Key::Escape});
    Frame();
    EXPECT_TRUE(WindowText(*rig.DrawData(), "Keys and mouse").empty());
}

TEST_F(NavigationTest, StartScreenSaysWhatToDo)
{
    Frame();
    Frame();
    EXPECT_NE(WindowText(*rig.DrawData(), "Fields")
                  .find("Dropa.vpyscripthereorpressCtrl+Ntostartaproject;dropa.ivtcfileorpressCtrl+Otoopenone"),
              std::string::npos);
}

// The quads that draw the image besides its cell: the zoom's.
std::vector<Quad> ZoomQuads(const std::vector<Quad>& quads, const Walnut::Image& image, const Quad& cell)
{
    std::vector<Quad> zoom;
    for (const Quad& quad : quads) {
        if (quad.texture == image.TextureId() && !(quad.min.x == cell.min.x && quad.min.y == cell.min.y))
            zoom.push_back(quad);
    }
    return zoom;
}

TEST_F(NavigationTest, ZoomShowsAFieldLineDoubledAtOneToOneOrTwice)
{
    Load(DefaultDocument(200), 200, 0);
    const Quad cell = *FieldCell(3);
    const Walnut::Image& field = *layer->m_FieldImages[3];
    HoverField(3);
    EXPECT_TRUE(ZoomQuads(Quads(), field, cell).empty());

    const auto expectLines = [&](float scale) {
        const std::vector<Quad> lines = ZoomQuads(Quads(), field, cell);
        ASSERT_EQ(lines.size(), field.Height()) << "one quad per line of the field";
        for (size_t i = 0; i < lines.size(); ++i) {
            SCOPED_TRACE("line " + std::to_string(i));
            EXPECT_FLOAT_EQ(lines[i].Width(), field.Width() * scale);
            EXPECT_FLOAT_EQ(lines[i].Height(), 2.0f * scale);
            // Every screen row of the line samples the middle of that line's texels.
            EXPECT_FLOAT_EQ(lines[i].uvAtMin.y, (static_cast<float>(i) + 0.5f) / field.Height());
            EXPECT_FLOAT_EQ(lines[i].min.y, lines[0].min.y + 2.0f * scale * i);
        }
        // The point under the pointer, the cell's middle, stays under it.
        EXPECT_NEAR(lines[0].min.x, cell.Center().x - field.Width() * scale * 0.5f, 1.0f);
        EXPECT_EQ(lines[0].min.x, std::floor(lines[0].min.x)) << "on whole pixels, so columns map 1:1";
    };
    rig.Hold(Key::Z, true);
    Frame();
    expectLines(1.0f);
    rig.Hold(Key::Z, false);
    Frame();
    EXPECT_TRUE(ZoomQuads(Quads(), field, cell).empty()) << "releasing Z closes it";

    rig.SetModifiers(false, true);
    PressInFrame({Key::Z});
    rig.SetModifiers(false);
    Frame();
    ImGui::GetIO().MouseDown[ImGuiMouseButton_Middle] = true;
    Frame();
    expectLines(2.0f);
    ImGui::GetIO().MouseDown[ImGuiMouseButton_Middle] = false;
    Frame();
    EXPECT_TRUE(ZoomQuads(Quads(), field, cell).empty());
}

TEST_F(NavigationTest, SplittersAreKeptInTheirOwnIniSection)
{
    ImGui::LoadIniSettingsFromMemory("[FieldloomLayout][Panels]\nSplits=0.3000,0.5000,0.9000\n");
    EXPECT_EQ(PanelLayout::Splits(), (Navigation::Splits{0.3f, 0.5f, 0.9f}));
    const std::string ini = ImGui::SaveIniSettingsToMemory();
    EXPECT_NE(ini.find("[FieldloomLayout][Panels]\nSplits=0.3000,0.5000,0.9000\n"), std::string::npos) << ini;
    // Splitters out of order, or a line that does not parse, leave them where they are.
    ImGui::LoadIniSettingsFromMemory("[FieldloomLayout][Panels]\nSplits=0.8,0.5,0.9\n");
    ImGui::LoadIniSettingsFromMemory("[FieldloomLayout][Panels]\nSplits=half\n");
    EXPECT_EQ(PanelLayout::Splits(), (Navigation::Splits{0.3f, 0.5f, 0.9f}));
}

// ---- Cells that fit their panel ------------------------------------------------------------------

struct FitCase {
    const char* name;
    ImVec2 display;
    int fieldWidth;
    int fieldHeight; // of a field: half its frame's height
};

class CellFitTest : public ::testing::TestWithParam<FitCase> {};

// Every cell lies inside its panel, no panel scrolls, the grid fills the panel in one direction, and
// the cells keep the frame's aspect ratio.
void ExpectFits(const char* panel, const std::vector<Quad>& cells, int columns, int rows, float aspect)
{
    SCOPED_TRACE(panel);
    const ImGuiWindow* window = ImGui::FindWindowByName(panel);
    ASSERT_NE(window, nullptr);
    EXPECT_FALSE(window->ScrollbarX || window->ScrollbarY);
    ASSERT_FALSE(cells.empty());
    const ImRect inner = window->InnerRect;
    for (const Quad& cell : cells) {
        EXPECT_GE(cell.min.x, inner.Min.x);
        EXPECT_GE(cell.min.y, inner.Min.y);
        EXPECT_LE(cell.max.x, inner.Max.x);
        EXPECT_LE(cell.max.y, inner.Max.y);
        // Whole pixels: the height is the width's at the aspect ratio, rounded down.
        EXPECT_NEAR(cell.Height(), cell.Width() / aspect, 1.0f);
    }
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    const ImRect content = window->ContentRegionRect;
    const float usedWidth = columns * cells[0].Width() + (columns - 1) * spacing.x;
    const float usedHeight = rows * cells[0].Height() + (rows - 1) * spacing.y;
    EXPECT_TRUE(usedWidth > content.GetWidth() - columns - 1.0f ||
                usedHeight > window->InnerRect.Max.y - window->DC.CursorStartPos.y - ImGui::GetStyle().WindowPadding.y - rows - 1.0f)
        << "the cells could be larger: " << usedWidth << " x " << usedHeight;
}

TEST_P(CellFitTest, CellsFitTheirPanelsKeepingTheAspectRatio)
{
    const FitCase& c = GetParam();
    TestRig::HeadlessRig rig(c.display);
    const auto layer = std::make_shared<ExampleLayer>();
    layer->m_Project = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(layer->m_Project, 0, 200);
    layer->m_FieldCount = 200;
    layer->m_FieldWidth = c.fieldWidth;
    layer->m_FieldHeight = c.fieldHeight;
    layer->m_OutputWidth = c.fieldWidth;
    layer->m_OutputHeight = 2 * c.fieldHeight;
    layer->m_OutputFrameCount = 80;
    for (auto& image : layer->m_FieldImages)
        image = std::make_shared<Walnut::Image>(8, 4, Walnut::PixelFormat::Rgba8);
    for (auto& image : layer->m_OutputImages)
        image = std::make_shared<Walnut::Image>(8, 8, Walnut::PixelFormat::Rgba8);
    for (int frame = 0; frame < 3; ++frame)
        rig.RunFrame(layer);

    const std::vector<Quad> quads = ReadQuads(*rig.DrawData());
    const float aspect = static_cast<float>(c.fieldWidth) / static_cast<float>(2 * c.fieldHeight);
    std::vector<Quad> fields;
    for (const auto& image : layer->m_FieldImages)
        fields.push_back(*ImageQuad(quads, *image));
    std::vector<Quad> outputs;
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) // a film cycle's frames
        outputs.push_back(*ImageQuad(quads, *layer->m_OutputImages[k]));
    ExpectFits("Fields", fields, 6, 2, aspect);
    ExpectFits("Output", outputs, 4, 1, aspect);
}

INSTANTIATE_TEST_SUITE_P(
    Sizes, CellFitTest,
    ::testing::Values(FitCase{"FourThreeAt1024x640", ImVec2(1024, 640), 720, 240},
                      FitCase{"SixteenNineAt1024x640", ImVec2(1024, 640), 1920, 540},
                      FitCase{"ScopeAt1024x640", ImVec2(1024, 640), 1920, 408},
                      FitCase{"FourThreeAt1600x900", ImVec2(1600, 900), 720, 240},
                      FitCase{"SixteenNineAt1600x900", ImVec2(1600, 900), 1920, 540},
                      FitCase{"ScopeAt2560x1440", ImVec2(2560, 1440), 1920, 408}),
    [](const ::testing::TestParamInfo<FitCase>& param) { return std::string(param.param.name); });

// Typing that starts as soon as Ctrl+G was pressed, one character a frame as the shell's input queue
// hands them over, lands whole in the box's field while it is still taking the keyboard.
class GoToTypingRightAwayTest : public NavigationTest, public ::testing::WithParamInterface<int> {};

TEST_P(GoToTypingRightAwayTest, EveryCharacterLandsInTheField)
{
    LoadClip(0);
    rig.SetModifiers(true);
    PressInFrame({Key::G});
    rig.SetModifiers(false);
    for (int i = 0; i < GetParam(); ++i)
        Frame();
    for (const char c : std::string("c 12")) {
        const char text[2] = {c, '\0'};
        rig.TypeText(text);
        Frame();
    }
    Frame();
    EXPECT_STREQ(layer->m_Navigation.goToText.data(), "c 12");
}

// The number of frames the box was drawn before the first character arrived.
INSTANTIATE_TEST_SUITE_P(FramesBeforeTyping, GoToTypingRightAwayTest, ::testing::Values(0, 1, 2));

} // namespace
} // namespace ViewsTest
