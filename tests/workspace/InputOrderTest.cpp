// Keys typed faster than the frames come are applied in the order typed, each against the cycle and
// the hovered cell the user had when pressing it; and the cell keys keep following the pointer after
// the arrow keys have driven the library's keyboard navigation.
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include <gtest/gtest.h>

#include "filedialog/FileDialog.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"

using namespace Schema;

namespace ViewsTest {
namespace {

using nlohmann::json;

constexpr int kFields = 200;
constexpr int kStartCycle = 3;

// One step typed between two frames: a key tapped, or the pointer moved onto a field slot.
struct MoveTo {
    int slot;
};
using Step = std::variant<int, MoveTo>;

struct OrderCase {
    const char* name;
    std::vector<Step> steps; // all queued before the next frame, as during one slow frame
    int expectedCycle;
    int editedCycle;
    int editedSlot;
    int expectedCode;
};

class InputOrderTest : public ViewFixture, public ::testing::WithParamInterface<OrderCase> {};

TEST_P(InputOrderTest, EachKeyLandsWhereItWasAimed)
{
    const OrderCase& c = GetParam();
    const json original = DefaultDocument(kFields);
    Load(original, kFields, kStartCycle);
    // The cells sit at the same places in every full cycle.
    std::vector<ImVec2> centres;
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot)
        centres.push_back(FieldCell(slot)->Center());
    rig.QueueMouseMove(centres[3]);
    Frame();

    for (const Step& step : c.steps) {
        if (const MoveTo* move = std::get_if<MoveTo>(&step))
            rig.QueueMouseMove(centres[static_cast<size_t>(move->slot)]);
        else
            rig.QueueTap(std::get<int>(step));
    }
    // The frames keep coming while input waits, as the shell's loop does.
    while (rig.InputWaiting())
        Frame();
    Frame();

    EXPECT_EQ(layer->m_ActiveCycle, c.expectedCycle);
    json expected = original;
    expected[kActionsKey][kFieldsPerCycle * c.editedCycle + c.editedSlot] = c.expectedCode;
    EXPECT_EQ(layer->m_Project[kActionsKey], expected[kActionsKey]);
}

INSTANTIATE_TEST_SUITE_P(
    Sequences, InputOrderTest,
    ::testing::Values(
        // Key 1 over slot 3 writes code 1; key 2 over slot 5 writes code 3.
        OrderCase{"TwoStepsThenAnEdit", {Key::J, Key::J, Key::Num1}, kStartCycle + 2, kStartCycle + 2, 3, 1},
        OrderCase{"EditBetweenSteps", {Key::J, Key::Num1, Key::J}, kStartCycle + 2, kStartCycle + 1, 3, 1},
        OrderCase{"StepBackThenEdit", {Key::K, Key::J, Key::K, Key::Num1}, kStartCycle - 1, kStartCycle - 1, 3, 1},
        OrderCase{"ArrowsLikeJAndK", {Key::RightArrow, Key::RightArrow, Key::LeftArrow, Key::Num1},
                  kStartCycle + 1, kStartCycle + 1, 3, 1},
        OrderCase{"PointerMovedBeforeTheKey", {Key::J, MoveTo{5}, Key::Num2}, kStartCycle + 1, kStartCycle + 1, 5, 3},
        OrderCase{"PointerMovedAfterTheKey", {Key::J, Key::Num1, MoveTo{5}}, kStartCycle + 1, kStartCycle + 1, 3, 1}),
    [](const ::testing::TestParamInfo<OrderCase>& param) { return std::string(param.param.name); });

// Ctrl+S is a save whatever order its keys are let go in, and whatever the pointer is over: never
// the S of a scene change, however many of its events one slow frame gathers.
struct ChordCase {
    const char* name;
    std::vector<std::pair<int, bool>> events; // key, down
};

class ChordOrderTest : public ViewFixture, public ::testing::WithParamInterface<ChordCase> {};

TEST_P(ChordOrderTest, CtrlSIsASave)
{
    const json original = DefaultDocument(kFields);
    Load(original, kFields, kStartCycle);
    HoverField(3);
    for (const auto& [key, down] : GetParam().events)
        rig.QueueKey(key, down);
    while (rig.InputWaiting())
        Frame();
    Frame();
    EXPECT_EQ(layer->m_Project, original) << "no scene change toggled";
    // A project never saved asks for its file.
    EXPECT_TRUE(FileDialog::Instance().IsOpened());
    FileDialog::Instance().Close();
}

INSTANTIATE_TEST_SUITE_P(
    KeyOrders, ChordOrderTest,
    ::testing::Values(ChordCase{"CtrlLetGoLast", {{Key::Ctrl, true}, {Key::S, true}, {Key::S, false}, {Key::Ctrl, false}}},
                      ChordCase{"CtrlLetGoFirst", {{Key::Ctrl, true}, {Key::S, true}, {Key::Ctrl, false}, {Key::S, false}}},
                      ChordCase{"TwiceWithCtrlLetGoFirst",
                                {{Key::Ctrl, true}, {Key::S, true}, {Key::Ctrl, false}, {Key::S, false},
                                 {Key::Ctrl, true}, {Key::S, true}, {Key::Ctrl, false}, {Key::S, false}}}),
    [](const ::testing::TestParamInfo<ChordCase>& param) { return std::string(param.param.name); });

// The arrow keys also move the library's keyboard navigation, which takes the hover from the item
// under the pointer until the mouse moves; the cell keys must not care.
class HoverAfterArrowTest : public ViewFixture, public ::testing::WithParamInterface<int> {};

TEST_P(HoverAfterArrowTest, CellKeysFollowThePointer)
{
    const int arrow = GetParam();
    const json original = DefaultDocument(kFields);
    Load(original, kFields, kStartCycle);
    HoverField(3);
    HoverOutput(1);
    const ImVec2 outputCentre = OutputCell(1)->Center();
    HoverField(3);

    PressInFrame({arrow});
    const int cycle = layer->m_ActiveCycle;
    ASSERT_NE(cycle, kStartCycle);
    PressInFrame({Key::Num1});
    PressInFrame({Key::S});
    rig.MoveMouse(outputCentre);
    Frame();
    PressInFrame({arrow});
    PressInFrame({Key::F});

    json expected = original;
    expected[kActionsKey][kFieldsPerCycle * cycle + 3] = 1;
    expected[kSceneChangesKey] = json::array({kFieldsPerCycle * cycle + 3});
    for (const char* member : {kActionsKey, kSceneChangesKey})
        EXPECT_EQ(layer->m_Project[member], expected[member]) << member;
    const int frameAfterSecondArrow = kOutputFramesPerCycle * layer->m_ActiveCycle + 1;
    EXPECT_TRUE(layer->m_Project[kNoMatchKey].contains(std::to_string(frameAfterSecondArrow)))
        << layer->m_Project[kNoMatchKey].dump();
}

INSTANTIATE_TEST_SUITE_P(Arrows, HoverAfterArrowTest, ::testing::Values(Key::RightArrow, Key::LeftArrow),
                         [](const ::testing::TestParamInfo<int>& param) {
                             return std::string(param.param == Key::RightArrow ? "Right" : "Left");
                         });

} // namespace
} // namespace ViewsTest
