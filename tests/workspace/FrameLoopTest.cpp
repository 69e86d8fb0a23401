// The per-frame loop: cycle keys, the slider and what happens with nothing loaded.
#include <gtest/gtest.h>

#include <imgui_internal.h>

#include "shell/Keys.h"
#include "tests/rig/HeadlessRig.h"
#include "workspace/ExampleLayer.h"

namespace {

class FrameLoopTest : public ::testing::Test {
protected:
    // Declared before the layer, so it is destroyed after the fixture's reference to the layer is
    // released.
    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();

    void Frame() { rig.RunFrame(layer); }
};

struct CycleKeyCase {
    const char* name;
    int fieldCount;
    int startCycle;
    std::vector<int> keys; // pressed together in one frame
    int expectedCycle;
};

class CycleKeyTest : public FrameLoopTest, public ::testing::WithParamInterface<CycleKeyCase> {};

// Sets the field count directly, without loading a clip, since the count and the cycle are what
// these cases vary.
TEST_P(CycleKeyTest, MovesTheActiveCycleWithinRange)
{
    const CycleKeyCase& c = GetParam();
    layer->m_FieldCount = c.fieldCount;
    layer->m_ActiveCycle = c.startCycle;
    Frame();
    // The keys are queued one by one, but no frame runs in between, so the layer sees them
    // together.
    for (const int key : c.keys)
        rig.Press({key});
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, c.expectedCycle);
}

// The keys' upper limit is the field count divided by ten, so 100 fields allow cycle 10 although
// it holds no field. Right is applied before left: at 0 the pair goes to 1 and back to 0, while at
// 10 right is blocked and left gives 9. A stored cycle beyond the limit is not pulled back; right
// leaves 14 alone and left gives 13.
INSTANTIATE_TEST_SUITE_P(
    Keys, CycleKeyTest,
    ::testing::Values(CycleKeyCase{"RightSteps", 100, 3, {Key::RightArrow}, 4},
                      CycleKeyCase{"JSteps", 100, 3, {Key::J}, 4},
                      CycleKeyCase{"RightAndJStepOnce", 100, 3, {Key::RightArrow, Key::J}, 4},
                      CycleKeyCase{"LeftSteps", 100, 3, {Key::LeftArrow}, 2},
                      CycleKeyCase{"KSteps", 100, 3, {Key::K}, 2},
                      CycleKeyCase{"LeftAndKStepOnce", 100, 3, {Key::LeftArrow, Key::K}, 2},
                      CycleKeyCase{"RightAndLeftInTheMiddle", 100, 5, {Key::RightArrow, Key::LeftArrow}, 5},
                      CycleKeyCase{"RightAndLeftAtZero", 100, 0, {Key::RightArrow, Key::LeftArrow}, 0},
                      CycleKeyCase{"RightAndLeftAtMax", 100, 10, {Key::RightArrow, Key::LeftArrow}, 9},
                      CycleKeyCase{"LeftAtZero", 100, 0, {Key::LeftArrow}, 0},
                      CycleKeyCase{"RightAtMaxReachesPartialCycle", 105, 9, {Key::RightArrow}, 10},
                      CycleKeyCase{"RightAtMax", 100, 10, {Key::RightArrow}, 10},
                      CycleKeyCase{"RightBeyondStoredCycle", 100, 14, {Key::RightArrow}, 14},
                      CycleKeyCase{"LeftBeyondStoredCycle", 100, 14, {Key::LeftArrow}, 13},
                      CycleKeyCase{"NothingLoaded", 0, 0, {Key::RightArrow, Key::J}, 0}),
    [](const ::testing::TestParamInfo<CycleKeyCase>& param) { return std::string(param.param.name); });

TEST_F(FrameLoopTest, HeldKeyRepeatsAtTheLibraryRate)
{
    layer->m_FieldCount = 1000;
    Frame();
    rig.Hold(Key::RightArrow, true);
    // One step on the press, then one every 0.05 s after the 0.275 s delay: 1 s of frames at 60 Hz.
    for (int frame = 0; frame < 60; ++frame)
        Frame();
    rig.Hold(Key::RightArrow, false);
    Frame();
    // The rates give about 1 + 0.725 / 0.05 = 15.5 steps, and the range allows for frame rounding.
    // A thousand fields keep the limit out of reach.
    EXPECT_GE(layer->m_ActiveCycle, 14);
    EXPECT_LE(layer->m_ActiveCycle, 16);
}

TEST_F(FrameLoopTest, SliderClampsATypedValue)
{
    layer->m_FieldCount = 100; // the last cycle holding a field is 9
    Frame();
    Frame();
    const ImGuiWindow* controls = ImGui::FindWindowByName("Controls");
    ASSERT_NE(controls, nullptr);
    // A point just inside the panel's first row, where the slider is.
    const ImVec2 slider(controls->ContentRegionRect.Min.x + 20.0f,
                        controls->ContentRegionRect.Min.y + ImGui::GetFrameHeight() * 0.5f);
    rig.MoveMouse(slider);
    Frame();
    // Ctrl with a click turns the library's slider into a text box, and a typed number can exceed
    // the slider's range.
    rig.SetModifiers(true);
    rig.Click();
    Frame();
    // Ctrl is released before typing, because the text box ignores characters while it is held.
    rig.SetModifiers(false);
    Frame();
    rig.TypeText("99");
    Frame();
    rig.Press({Key::Enter});
    Frame();
    Frame();
    EXPECT_EQ(layer->m_ActiveCycle, 9);
}

// The library copies a window's active flag into WasActive when the next frame starts, so the
// second frame is needed to see what the first one submitted.
TEST_F(FrameLoopTest, EmptyWorkspaceDrawsThePanelsWithoutCells)
{
    Frame();
    Frame();
    for (const char* name : {"Fields", "Output", "Controls"}) {
        const ImGuiWindow* window = ImGui::FindWindowByName(name);
        ASSERT_NE(window, nullptr) << name;
        EXPECT_TRUE(window->WasActive) << name;
    }
    EXPECT_EQ(layer->m_ActiveCycle, 0);
    EXPECT_FALSE(layer->m_NeedsRefresh);
    EXPECT_EQ(layer->m_LastCycle, 0);
}

} // namespace
