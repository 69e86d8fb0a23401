// Documents a hand-edited file may hold: every view draws them and every key edits them without
// failing.
#include <optional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"
#include "workspace/CellLabel.h"

using namespace Schema;

namespace ViewsTest {
namespace {

using nlohmann::json;

struct BrokenDocumentCase {
    const char* name;
    json document;
};

class BrokenDocumentTest : public ViewFixture, public ::testing::WithParamInterface<BrokenDocumentCase> {
protected:
    // Every field drawn in the last frame has exactly one label box, in an action code's colour or
    // in the grey of a broken entry, whatever the document holds.
    void ExpectOneLabelBoxPerField() const
    {
        const std::vector<Quad> quads = Quads();
        for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot) {
            const std::optional<Quad> cell = FieldCell(slot);
            if (!cell)
                continue;
            int boxes = 0;
            // One code of each colour (the two codes of an output frame share one), and the grey.
            for (const int code : {-1, 0, 2, 4, 6, 8, 9}) {
                for (const Quad& quad : SolidQuadsOfColor(quads, ActionColor(code))) {
                    // Code 9 shares its colour with the scene-change bar, which lies left of the cell.
                    const ImVec2 c = quad.Center();
                    boxes += c.x > cell->min.x && c.x < cell->max.x && c.y > cell->min.y && c.y < cell->max.y;
                }
            }
            EXPECT_EQ(boxes, 1) << "slot " << slot;
        }
    }
};

TEST_P(BrokenDocumentTest, DrawsAndEditsWithoutFailing)
{
    EXPECT_NO_THROW({
        Load(GetParam().document, 25, 1);
        for (const int slot : {0, 3, 9, 10}) {
            HoverField(slot);
            PressInFrame({Key::S, Key::A, Key::Num1});
            PressInFrame({Key::S, Key::Num4});
            ExpectOneLabelBoxPerField();
        }
        HoverOutput(1);
        PressInFrame({Key::F});
        PressInFrame({Key::F});
        PressInFrame({Key::T});
        layer->m_ActiveCycle = 2;
        Frame();
        PressInFrame({Key::T});
    });
}

INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenDocumentTest,
    ::testing::Values(
        BrokenDocumentCase{"MembersOfTheWrongType",
                           {{kActionsKey, "x"},
                            {kNotesKey, 5},
                            {kSceneChangesKey, {{"a", 1}}},
                            {kNoMatchKey, json::array({1})},
                            {kGarbageKey, 3}}},
        BrokenDocumentCase{"EntriesOfTheWrongType",
                           {{kActionsKey, {nullptr, "3", 3.5, -1, 265, json::object(), json::array(), true, 1e300}},
                            {kNotesKey, {1, nullptr, json::object(), "A", json::array({"B"})}},
                            {kSceneChangesKey, {nullptr, "12", 11.5, json::object(), -3, 1e300}},
                            {kNoMatchKey, kNoMatchNextValue}}},
        BrokenDocumentCase{"EmptyObject", json::object()},
        BrokenDocumentCase{"NotAnObject", json::array({1, 2, 3})},
        BrokenDocumentCase{"NumberAtTheTop", 42}),
    [](const ::testing::TestParamInfo<BrokenDocumentCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace ViewsTest
