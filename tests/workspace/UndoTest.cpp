// Undo and redo in the workspace, over each kind of edit the keys make: the document comes back
// exactly, the view returns to the edit's cycle, the modified flag follows, and the status line says
// what was undone.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"

using Schema::kActionsKey;

namespace ViewsTest {
namespace {

using nlohmann::json;

struct UndoCase {
    const char* name;
    bool overOutput; // the key is pressed over output cell `cell`, else over field slot `cell`
    int cell;
    int key;
    const char* stepName;
};

class UndoTest : public ViewFixture, public ::testing::WithParamInterface<UndoCase> {};

TEST_P(UndoTest, UndoAndRedoBringBackEachKindOfEdit)
{
    const UndoCase& c = GetParam();
    constexpr int kCycle = 3;
    json original = DefaultDocument(200);
    original[kActionsKey][31] = 4; // so that T has something to copy over the scene
    Load(original, 200, kCycle);
    if (c.overOutput)
        HoverOutput(c.cell);
    else
        HoverField(c.cell);
    PressInFrame({c.key});
    const json edited = layer->m_Project;
    ASSERT_NE(edited, original);
    EXPECT_TRUE(layer->IsModified());
    EXPECT_TRUE(layer->m_OutputOutOfDate);

    // From another cycle, Ctrl+Z brings the document back and the view to where the edit was made.
    layer->m_ActiveCycle = 0;
    rig.MoveMouse(ImVec2(5.0f, 890.0f));
    rig.SetModifiers(true);
    PressInFrame({Key::Z});
    EXPECT_EQ(layer->m_Project, original);
    EXPECT_EQ(layer->m_ActiveCycle, kCycle);
    EXPECT_FALSE(layer->IsModified());
    EXPECT_EQ(Diagnostics::LastMessage(), std::string("Undid ") + c.stepName);

    rig.SetModifiers(true, true);
    PressInFrame({Key::Z});
    EXPECT_EQ(layer->m_Project, edited);
    EXPECT_EQ(Diagnostics::LastMessage(), std::string("Redid ") + c.stepName);
    rig.SetModifiers(true);
    PressInFrame({Key::Z});
    PressInFrame({Key::Y});
    EXPECT_EQ(layer->m_Project, edited);
    EXPECT_TRUE(layer->IsModified());
    rig.SetModifiers(false);
}

INSTANTIATE_TEST_SUITE_P(
    EveryKindOfEdit, UndoTest,
    ::testing::Values(UndoCase{"Code", false, 2, Key::Num1, "output frame 1 at field 32"},
                      UndoCase{"Note", false, 2, Key::D, "note D at field 32"},
                      UndoCase{"SceneChange", false, 5, Key::S, "scene change at field 35"},
                      UndoCase{"F", true, 1, Key::F, "F at output frame 13"},
                      UndoCase{"T", true, 0, Key::T, "T over the scene, fields 0\xE2\x80\x93" "199"}),
    [](const ::testing::TestParamInfo<UndoCase>& param) { return std::string(param.param.name); });

TEST_F(ViewFixture, AnEditThatChangesNothingMakesNoStep)
{
    Load(DefaultDocument(50), 50, 0);
    HoverField(0);
    PressInFrame({Key::A}); // field 0 already holds note A
    EXPECT_FALSE(layer->IsModified());
    EXPECT_EQ(layer->m_History.NextUndo(), nullptr);
}

} // namespace
} // namespace ViewsTest
