// The field strip: the keys over a hovered field, the cell layout, and what each cell draws.
#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "project/FieldKeys.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"
#include "workspace/CellLabel.h"

using namespace Schema;

namespace ViewsTest {
namespace {

using nlohmann::json;

// In Dear ImGui's default packing (alpha, blue, green, red from the high byte) this is an opaque
// orange. Code 9's label box has the same value, so colour alone does not tell a bar from that
// box.
constexpr ImU32 kSceneChangeColor = 0xFF0080FF;
// Expected for a code outside 0 to 9 and for an entry of the wrong type.
constexpr ImU32 kInvalidEntryColor = 0xC8808080;

// Adds nothing to ViewFixture; it gives the plain tests a suite name and the parameterised
// fixtures below a common base.
class FieldStripTest : public ViewFixture {};

// The scene-change bars of the field strip (the timeline marks scene changes in the same colour).
std::vector<Quad> SceneChangeBars(const std::vector<Quad>& quads)
{
    // Null when no window of that name has been created; the result is then empty rather than a
    // crash.
    const ImGuiWindow* fields = ImGui::FindWindowByName("Fields");
    std::vector<Quad> bars;
    for (const Quad& quad : SolidQuadsOfColor(quads, kSceneChangeColor)) {
        // The window's rectangle keeps the timeline's marks out. A label box of code 9 inside the
        // strip would still be counted, so use this on cycles that show no code 9.
        if (fields && fields->Rect().Contains(quad.Center()))
            bars.push_back(quad);
    }
    return bars;
}

// ---- Keys over a field --------------------------------------------------------------------------

struct FieldKeyCase {
    const char* name;
    int cycle;
    int slot;
    bool ctrl;
    std::vector<std::vector<int>> presses; // the keys of one frame each
    // Needs an entry for each press, and at least one, as the last entry is also the code expected
    // in the final document.
    std::vector<int> codeAfterEachPress;
    // The note and the mark are compared once, after the last press, unlike the codes.
    const char* noteAfter;
    bool markedAfter;
};

class FieldKeyTest : public FieldStripTest, public ::testing::WithParamInterface<FieldKeyCase> {};

// Compares the three whole lists with a copy of the loaded document changed at one field, so a key
// that also writes to a neighbour fails.
TEST_P(FieldKeyTest, EditsOnlyTheHoveredField)
{
    const FieldKeyCase& c = GetParam();
    const json original = DefaultDocument(200);
    Load(original, 200, c.cycle);
    // Ctrl+S saves; with a path known that is a plain file write, which leaves no dialog open.
    layer->m_ProjectPath = ::testing::TempDir() + "field_keys.ivtc";
    HoverField(c.slot);

    // Slot 10 is the first field of the next cycle: with ten fields per cycle, slot 10 of cycle 1
    // is field 10 * 1 + 10 = 20.
    const int field = kFieldsPerCycle * c.cycle + c.slot;
    // Ctrl stays down over all the presses of the case and is released before the comparison.
    rig.SetModifiers(c.ctrl);
    for (size_t i = 0; i < c.presses.size(); ++i) {
        PressInFrame(c.presses[i]);
        EXPECT_EQ(layer->m_Project[kActionsKey][field], c.codeAfterEachPress[i]) << "after press " << i;
    }
    rig.SetModifiers(false);

    // Starting from the original keeps the other fields in the expectation. With no mark left the
    // list must be an empty array, since a JSON null would not equal it.
    json expected = original;
    expected[kActionsKey][field] = c.codeAfterEachPress.back();
    expected[kNotesKey][field] = c.noteAfter;
    expected[kSceneChangesKey] = c.markedAfter ? json::array({field}) : json::array();
    for (const char* member : {kActionsKey, kNotesKey, kSceneChangesKey})
        EXPECT_EQ(layer->m_Project[member], expected[member]) << member;
}

// A key whose code the field already holds writes 8, and pressing it again brings the code back:
// slot 3 with key 1 goes 1, 8, 1, while slot 0 already holds 0 and goes straight to 8. Several
// keys in one frame are decided by the keys' own order, not by the order in the case: {D, C} gives
// note C, and {4, 2} gives key 2's code.
INSTANTIATE_TEST_SUITE_P(
    Keys, FieldKeyTest,
    ::testing::Values(
        FieldKeyCase{"Slot3Key1TogglesWith8", 0, 3, false, {{Key::Num1}, {Key::Num1}, {Key::Num1}}, {1, 8, 1}, "B", false},
        FieldKeyCase{"Slot4Key3OnTheRepeatedField", 0, 4, false, {{Key::Num3}, {Key::Num3}}, {4, 8}, "B", false},
        FieldKeyCase{"Slot10Key4Writes9ThenKey1Writes0", 1, 10, false, {{Key::Num4}, {Key::Num1}}, {9, 0}, "A", false},
        FieldKeyCase{"Slot9Key4WritesOddFrame3", 0, 9, false, {{Key::Num4}, {Key::Num4}}, {8, 7}, "D", false},
        FieldKeyCase{"Slot8Key4WritesEvenFrame3", 0, 8, false, {{Key::Num4}, {Key::Num4}}, {8, 6}, "D", false},
        FieldKeyCase{"Slot5Key2WritesOddFrame1", 2, 5, false, {{Key::Num2}}, {3}, "C", false},
        FieldKeyCase{"NoteAndActionInOneFrameFirstNoteWins", 2, 5, false, {{Key::A, Key::B, Key::Num2}}, {3}, "A", false},
        FieldKeyCase{"FirstActionKeyWins", 0, 6, false, {{Key::Num4, Key::Num2}}, {2}, "C", false},
        FieldKeyCase{"NoteKeysInListOrder", 0, 0, false, {{Key::D, Key::C}}, {0}, "C", false},
        FieldKeyCase{"SameNoteTwiceStays", 0, 2, false, {{Key::A}, {Key::A}}, {2, 2}, "A", false},
        FieldKeyCase{"STogglesTheMark", 0, 6, false, {{Key::S}}, {4}, "C", true},
        FieldKeyCase{"SAgainClearsTheMark", 0, 6, false, {{Key::S}, {Key::S}}, {4, 4}, "C", false},
        FieldKeyCase{"CtrlSDoesNotToggle", 0, 6, true, {{Key::S}}, {4}, "C", false},
        FieldKeyCase{"CtrlLeavesNotesAndActionsWorking", 0, 0, true, {{Key::B, Key::Num1}}, {8}, "B", false}),
    [](const ::testing::TestParamInfo<FieldKeyCase>& param) { return std::string(param.param.name); });

TEST_F(FieldStripTest, KeysDoNothingWithoutHover)
{
    const json original = DefaultDocument(200);
    Load(original, 200, 0);
    rig.MoveMouse(ImVec2(5.0f, 890.0f)); // over the Controls panel
    Frame();
    PressInFrame({Key::S, Key::A, Key::Num3});
    // The whole document is compared, so an edit to any field would show, not just one to a field
    // near the pointer.
    EXPECT_EQ(layer->m_Project, original);
    EXPECT_EQ(Tooltip(), "");
}

TEST_F(FieldStripTest, TooltipNumbersTheFieldAsTheUserCountsWithItsNumberInTheClip)
{
    // Slot 7 counts from 0, so the user sees 8; the number in the clip also counts from 0 and is
    // 10 * 3 + 7 = 37. The text is read back from glyphs, hence no spaces in the expected string.
    Load(DefaultDocument(200), 200, 3);
    HoverField(7);
    Frame(); // a tooltip is sized in the frame it appears and drawn from the next one
    EXPECT_EQ(Tooltip(), "Field8(field37)");
    PressInFrame({Key::Num2});
    EXPECT_EQ(Tooltip(), "Field8(field37)") << "shown with a key press too";
}

TEST_F(FieldStripTest, HeldSRepeatsTheToggle)
{
    Load(DefaultDocument(200), 200, 0);
    HoverField(2);
    // The key is held down across frames instead of pressed in one, so toggles after the first
    // come from key repeat.
    rig.Hold(Key::S, true);
    int toggles = 0;
    bool marked = false;
    for (int frame = 0; frame < 60; ++frame) {
        Frame();
        const bool now = Project::IsSceneChange(layer->m_Project, 2);
        // Adds 1 whenever the mark differs from the frame before. How many repeats fit in 60
        // frames depends on the repeat timing, so the check below asks only for more than one.
        toggles += now != marked;
        marked = now;
    }
    rig.Hold(Key::S, false);
    EXPECT_GT(toggles, 1);
}

// ---- Layout -------------------------------------------------------------------------------------

struct LayoutCase {
    const char* name;
    int fieldCount;
    int cycle;
    // An empty list means that the cycle draws no cell at all.
    std::vector<std::vector<int>> rows; // the slots of each row, left to right
};

class FieldLayoutTest : public FieldStripTest, public ::testing::WithParamInterface<LayoutCase> {};

TEST_P(FieldLayoutTest, EvenFieldsOverOddFields)
{
    const LayoutCase& c = GetParam();
    Load(DefaultDocument(c.fieldCount), c.fieldCount, c.cycle);

    std::vector<int> drawn;
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot) {
        // FieldCell gives no value for a slot that the last frame did not draw.
        if (FieldCell(slot))
            drawn.push_back(slot);
    }
    std::vector<int> expectedDrawn;
    for (const auto& row : c.rows)
        expectedDrawn.insert(expectedDrawn.end(), row.begin(), row.end());
    // The rows list even slots before odd ones, such as 0, 2, 4, 1, 3, while drawn was filled in
    // ascending order.
    std::sort(expectedDrawn.begin(), expectedDrawn.end());
    // Must stop the test on a mismatch: the loop below dereferences FieldCell for the listed
    // slots, which is valid only if they were drawn.
    ASSERT_EQ(drawn, expectedDrawn);

    // Below any row top on the screen, so the first row passes even at y = 0.
    float previousRowTop = -1.0f;
    for (const auto& row : c.rows) {
        const Quad first = *FieldCell(row.front());
        EXPECT_GT(first.min.y, previousRowTop);
        EXPECT_EQ(first.min.x, FieldCell(c.rows.front().front())->min.x) << "every row starts at the left";
        for (size_t i = 1; i < row.size(); ++i) {
            const Quad left = *FieldCell(row[i - 1]);
            const Quad cell = *FieldCell(row[i]);
            EXPECT_EQ(cell.min.y, first.min.y) << "slot " << row[i];
            // Strictly greater, so neighbouring cells in a row may not touch or overlap.
            EXPECT_GT(cell.min.x, left.max.x) << "slot " << row[i];
        }
        previousRowTop = first.min.y;
    }
}

// The last cycles are worked out from the field count: 25 fields leave 20 to 24 for cycle 2, slots
// 0 to 4. With 30 fields, slot 10 of cycle 2 would be field 30, one past the end, so it is not
// drawn; with 20 fields, cycle 2 has none.
INSTANTIATE_TEST_SUITE_P(
    Rows, FieldLayoutTest,
    ::testing::Values(LayoutCase{"FullCycle", 200, 0, {{0, 2, 4, 6, 8, 10}, {1, 3, 5, 7, 9}}},
                      LayoutCase{"LastCycleOf25Fields", 25, 2, {{0, 2, 4}, {1, 3}}},
                      LayoutCase{"LastCycleOf30FieldsHasNoSlot10", 30, 2, {{0, 2, 4, 6, 8}, {1, 3, 5, 7, 9}}},
                      LayoutCase{"OneFieldLeft", 21, 2, {{0}}},
                      LayoutCase{"EmptyCycleAfterTheClip", 20, 2, {}}),
    [](const ::testing::TestParamInfo<LayoutCase>& param) { return std::string(param.param.name); });

// ---- Drawing ------------------------------------------------------------------------------------

// The field strip's box has the 4 px margin (at full size) right of the text too.
void ExpectLabelBox(const Quad& cell, const Quad& box, const char* text)
{
    ExpectCornerLabelBox(cell, box, text, 4.0f);
}

// The solid quads of the colour whose centre lies inside the cell.
std::vector<Quad> BoxesInCell(const std::vector<Quad>& quads, const Quad& cell, ImU32 color)
{
    std::vector<Quad> inside;
    for (const Quad& quad : SolidQuadsOfColor(quads, color)) {
        // Judged by the centre, so the outline sides, which run along the box's edges, count as
        // inside, while the scene-change bar left of the cell does not.
        const ImVec2 c = quad.Center();
        if (c.x > cell.min.x && c.x < cell.max.x && c.y > cell.min.y && c.y < cell.max.y)
            inside.push_back(quad);
    }
    return inside;
}

TEST(ActionColorTest, TableAndOutOfRangeValues)
{
    // Codes 0 to 7 come in pairs of one colour, an even and an odd code for each output frame. The
    // values 265 and -256 would become 9 and 0 if cut to eight bits, so they also check that the
    // full number is tested.
    const std::vector<std::pair<int, ImU32>> cases = {
        {0, 0xC82222B2}, {1, 0xC82222B2}, {2, 0xC8CD0000}, {3, 0xC8CD0000}, {4, 0xC8008000},
        {5, 0xC8008000}, {6, 0xC8D30094}, {7, 0xC8D30094}, {8, 0xC8C0C0C0}, {9, 0xFF0080FF},
        {-1, kInvalidEntryColor}, {10, kInvalidEntryColor}, {265, kInvalidEntryColor}, {-256, kInvalidEntryColor}};
    for (const auto& [code, color] : cases)
        EXPECT_EQ(ActionColor(code), color) << "code " << code;
}

TEST(ActionCodeForKeyTest, ParityAndTheNextCyclesFirstField)
{
    struct Case {
        int slot;
        int outputFrame;
        int code;
    };
    // The code is twice the output frame, plus 1 for an odd slot: slot 7 with frame 1 gives 3.
    // Slot 10 follows the even rule for frames 0 to 2, but frame 3 gives 9 instead of 6.
    const std::vector<Case> cases = {{0, 0, 0}, {3, 0, 1}, {4, 1, 2}, {7, 1, 3}, {6, 2, 4}, {5, 2, 5},
                                     {8, 3, 6}, {9, 3, 7}, {10, 3, 9}, {10, 0, 0}, {10, 1, 2}, {10, 2, 4}};
    for (const Case& c : cases) {
        EXPECT_EQ(Project::ActionCodeForKey(c.slot, c.outputFrame), c.code) << "slot " << c.slot << " key " << c.outputFrame + 1;
        // And back: the key that writes the code, which the suggestion marks name.
        EXPECT_EQ(Project::OutputFrameOfKeyCode(c.code), c.outputFrame) << "code " << c.code;
    }
    // Codes that no key stands for must give -1, which cannot be mistaken for an output frame, as
    // those start at 0.
    for (const int code : {Schema::kNoOutputFrame, -1, 10, 265})
        EXPECT_EQ(Project::OutputFrameOfKeyCode(code), -1) << "code " << code;
}

TEST_F(FieldStripTest, EveryLabelSitsOnABoxInItsCodesColour)
{
    json document = DefaultDocument(200);
    // Puts code 9 where a key could write it, so its colour is covered too.
    document[kActionsKey][10] = 9; // slot 10 of cycle 0
    document[kNotesKey][3] = "W";
    Load(document, 200, 0);
    const std::vector<Quad> quads = Quads();
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot) {
        SCOPED_TRACE("slot " + std::to_string(slot));
        const int code = document[kActionsKey][slot].get<int>();
        const std::string note = document[kNotesKey][slot].get<std::string>();
        const Quad cell = *FieldCell(slot);
        const std::vector<Quad> boxes = BoxesInCell(quads, cell, ActionColor(code));
        // Exactly one, and fatal if not, because front() is used from here on.
        ASSERT_EQ(boxes.size(), 1u);
        ExpectLabelBox(cell, boxes.front(), note.c_str());
        // A thin dark outline runs along the box's edges, so it reads on a picture of its own colour.
        const std::vector<Quad> outline = BoxesInCell(quads, cell, kOutlineColor);
        // The outline is drawn as four separate thin quads, one for each side.
        ASSERT_EQ(outline.size(), 4u);
        for (const Quad& side : outline) {
            // The smaller dimension is the thickness, whether the side runs across or down.
            EXPECT_NEAR(std::min(side.Width(), side.Height()), 1.0f, 0.01f);
            EXPECT_GE(side.min.x, boxes.front().min.x - 0.05f);
            EXPECT_LE(side.max.y, boxes.front().max.y + 0.05f);
        }
    }
}

TEST_F(FieldStripTest, EmptyNoteStillDrawsItsMargins)
{
    json document = DefaultDocument(200);
    document[kNotesKey][2] = "";
    Load(document, 200, 0);
    const std::vector<Quad> boxes = BoxesInCell(Quads(), *FieldCell(2), ActionColor(2));
    ASSERT_EQ(boxes.size(), 1u);
    // With no text to measure, the box is made of its margins alone; a missing note box would
    // already have failed the count above.
    ExpectLabelBox(*FieldCell(2), boxes.front(), "");
    EXPECT_GT(boxes.front().Width(), 0.0f);
}

TEST_F(FieldStripTest, SceneChangeBarLeftOfTheCell)
{
    json document = DefaultDocument(200);
    // Field 14 is 10 * 1 + 4. The entry 999 lies beyond the 200 fields, so it must add no bar
    // either.
    document[kSceneChangesKey] = {14, 999, "12"}; // cycle 1: slot 4 marked; a string marks nothing
    Load(document, 200, 1);
    const std::vector<Quad> bars = SceneChangeBars(Quads());
    ASSERT_EQ(bars.size(), 1u);
    const Quad cell = *FieldCell(4);
    // The bar is 5 px wide and ends exactly at the cell's left edge, so it covers none of the
    // picture.
    EXPECT_FLOAT_EQ(bars.front().min.x, cell.min.x - 5.0f);
    EXPECT_FLOAT_EQ(bars.front().max.x, cell.min.x);
    EXPECT_FLOAT_EQ(bars.front().min.y, cell.min.y);
    // As tall as the cell, so it never reaches the odd field below.
    EXPECT_FLOAT_EQ(bars.front().max.y, cell.max.y);
}

TEST_F(FieldStripTest, EditsShowInTheFrameTheyAreMade)
{
    Load(DefaultDocument(200), 200, 0);
    HoverField(1);
    // No further frame is run before reading the quads: an extra one would hide an edit that shows
    // a frame late.
    PressInFrame({Key::S, Key::C, Key::Num3});
    const std::vector<Quad> quads = Quads();
    const Quad cell = *FieldCell(1);
    const std::vector<Quad> bars = SceneChangeBars(quads);
    ASSERT_EQ(bars.size(), 1u);
    EXPECT_FLOAT_EQ(bars.front().max.x, cell.min.x);
    // Slot 1 is odd and key 3 means output frame 2, so the code is 2 * 2 + 1 = 5.
    const std::vector<Quad> boxes = BoxesInCell(quads, cell, ActionColor(5));
    ASSERT_EQ(boxes.size(), 1u);
    ExpectLabelBox(cell, boxes.front(), "C");
}

// Entries a hand-edited file may hold in place of a code or a note.
struct BrokenEntryCase {
    const char* name;
    // Held as JSON rather than int or string so that a case can store null, text or an object.
    json code;
    json note;
};

class BrokenEntryTest : public FieldStripTest, public ::testing::WithParamInterface<BrokenEntryCase> {};

// One broken entry is enough for the question mark: the note cases keep the valid code 5 and still
// expect the grey box, without the code's colour.
TEST_P(BrokenEntryTest, DrawsAQuestionMarkOnGreyAndKeysRepairIt)
{
    const BrokenEntryCase& c = GetParam();
    json document = DefaultDocument(200);
    document[kActionsKey][3] = c.code;
    document[kNotesKey][3] = c.note;
    Load(document, 200, 0);
    const Quad cell = *FieldCell(3);
    std::vector<Quad> boxes = BoxesInCell(Quads(), cell, kInvalidEntryColor);
    ASSERT_EQ(boxes.size(), 1u);
    ExpectLabelBox(cell, boxes.front(), "?");

    HoverField(3);
    // Writes both entries in one frame, so whichever was broken is replaced. Key 2 on the odd slot
    // 3 gives 2 * 1 + 1 = 3.
    PressInFrame({Key::D, Key::Num2});
    EXPECT_EQ(layer->m_Project[kActionsKey][3], 3);
    EXPECT_EQ(layer->m_Project[kNotesKey][3], "D");
    // The cell found before the edit can be reused, as neither key changes the layout.
    boxes = BoxesInCell(Quads(), cell, ActionColor(3));
    ASSERT_EQ(boxes.size(), 1u);
    ExpectLabelBox(cell, boxes.front(), "D");
}

INSTANTIATE_TEST_SUITE_P(
    Entries, BrokenEntryTest,
    ::testing::Values(BrokenEntryCase{"MissingCode", nullptr, "B"}, BrokenEntryCase{"CodeAsText", "3", "B"},
                      BrokenEntryCase{"CodeAbove9", 265, "B"}, BrokenEntryCase{"NegativeCode", -1, "B"},
                      BrokenEntryCase{"CodeAsObject", json::object(), "B"}, BrokenEntryCase{"NoteAsNumber", 5, 7},
                      BrokenEntryCase{"NoteAsNull", 5, nullptr}),
    [](const ::testing::TestParamInfo<BrokenEntryCase>& param) { return std::string(param.param.name); });

TEST_F(FieldStripTest, StoredCodeOfAnotherNumberFormIsItsValue)
{
    json document = DefaultDocument(200);
    // nlohmann::json keeps signed, unsigned and floating-point numbers as different types; reading
    // just one of them would turn these valid codes into broken entries.
    document[kActionsKey][5] = 5u;
    document[kActionsKey][7] = 2.0;
    Load(document, 200, 0);
    EXPECT_EQ(BoxesInCell(Quads(), *FieldCell(5), ActionColor(5)).size(), 1u);
    // Slot 7 is odd but holds the even code 2: the colour follows the stored code, not the slot.
    EXPECT_EQ(BoxesInCell(Quads(), *FieldCell(7), ActionColor(2)).size(), 1u);
}

} // namespace
} // namespace ViewsTest

namespace ViewsTest {
namespace {

// Tab and Shift+Tab move the field cursor around the eleven fields; the field keys act on the field
// under the pointer when there is one, else on the cursor's.
TEST_F(FieldStripTest, TheFieldKeysActOnTheCursorsFieldWhileThePointerIsOnNone)
{
    using nlohmann::json;
    Load(DefaultDocument(200), 200, 3);
    // A reference, so the checks below see the cursor's current slot without fetching it again.
    const FieldCursor& cursor = layer->m_Navigation.fieldCursor;
    EXPECT_EQ(cursor.slot, -1) << "no cursor before the first Tab";
    rig.MoveMouse(ImVec2(2.0f, ImGui::GetIO().DisplaySize.y - 2.0f)); // on no field
    Frame();
    json expected = layer->m_Project;

    PressInFrame({Key::D}); // no field under the pointer, no cursor: nothing
    EXPECT_EQ(layer->m_Project, expected);

    PressInFrame({Key::Tab});
    PressInFrame({Key::Tab});
    // The first Tab goes from -1 to slot 0 and the second to slot 1. They are pressed in separate
    // frames so that they count as two steps.
    ASSERT_EQ(cursor.slot, 1);
    PressInFrame({Key::D});
    // Slot 1 of cycle 3 is field 10 * 3 + 1 = 31.
    expected[Schema::kNotesKey][31] = "D";
    EXPECT_EQ(layer->m_Project, expected) << "note D on the cursor's field, 31";

    rig.SetModifiers(false, true);
    PressInFrame({Key::Tab});
    PressInFrame({Key::Tab});
    // Three steps back from slot 1 go to 0, then around to 10, then to 9.
    PressInFrame({Key::Tab});
    rig.SetModifiers(false, false);
    ASSERT_EQ(cursor.slot, 9) << "Shift+Tab goes back around the first field to the last ones";
    PressInFrame({Key::S});
    // Slot 9 of cycle 3 is field 39; this shows that the mark key follows the cursor as the note
    // keys do.
    EXPECT_TRUE(Project::IsSceneChange(layer->m_Project, 39));

    // With the pointer over a field, the keys act there and the cursor stays.
    HoverField(4);
    Frame();
    PressInFrame({Key::C});
    expected = layer->m_Project;
    EXPECT_EQ(layer->m_Project[Schema::kNotesKey][34], "C");
    // Field 39 is still the cursor's, so this shows that the note went to the hovered field 34
    // instead of to both.
    EXPECT_NE(layer->m_Project[Schema::kNotesKey][39], "C");
    EXPECT_EQ(cursor.slot, 9);
}

} // namespace
} // namespace ViewsTest
