// Documents a hand-edited file may hold: every view draws them and every key edits them without
// failing.
#include <string>

#include <gtest/gtest.h>

#include "shell/Keys.h"
#include "tests/views/ViewFixture.h"

namespace ViewsTest {
namespace {

using nlohmann::json;

// The name becomes the suffix of the gtest name, so it may hold only letters, digits and
// underscores.
struct BrokenDocumentCase {
    const char* name;
    // Any JSON value, not only an object: the last cases put an array and a plain number at the
    // top level.
    json document;
};

class BrokenDocumentTest : public ViewFixture, public ::testing::WithParamInterface<BrokenDocumentCase> {};

TEST_P(BrokenDocumentTest, DrawsAndEditsWithoutFailing)
{
    // Loading, drawing and editing all run inside one check, because a JSON access of the wrong
    // type throws.
    EXPECT_NO_THROW({
        Load(GetParam().document, 25, 1);
        for (const int slot : {0, 3, 9, 10}) {
            // With ten fields to a cycle, slots 0, 3, 9 and 10 of cycle 1 are fields 10, 13, 19
            // and 20, all present in a clip of 25.
            HoverField(slot);
            PressInFrame({Key::S, Key::A, Key::Num1});
            PressInFrame({Key::S, Key::Num4});
            // Every drawn field has a label box, whatever its entries.
            EXPECT_FALSE(SolidQuadsOfColor(Quads(), ActionColor(-1)).empty() &&
                         SolidQuadsOfColor(Quads(), ActionColor(0)).empty() &&
                         SolidQuadsOfColor(Quads(), ActionColor(8)).empty());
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

// Pairs in a braced list that start with a string make an object, so {{"a", 1}} is an object where
// a list belongs. 265 would pass for 9 if cut to a byte, and 1e300 fits no integer type.
INSTANTIATE_TEST_SUITE_P(
    Documents, BrokenDocumentTest,
    ::testing::Values(
        BrokenDocumentCase{"MembersOfTheWrongType",
                           {{"ivtc_actions", "x"},
                            {"notes", 5},
                            {"scene_changes", {{"a", 1}}},
                            {"no_match_handling", json::array({1})},
                            {"project_garbage", 3}}},
        BrokenDocumentCase{"EntriesOfTheWrongType",
                           {{"ivtc_actions", {nullptr, "3", 3.5, -1, 265, json::object(), json::array(), true, 1e300}},
                            {"notes", {1, nullptr, json::object(), "A", json::array({"B"})}},
                            {"scene_changes", {nullptr, "12", 11.5, json::object(), -3, 1e300}},
                            {"no_match_handling", "Next"}}},
        BrokenDocumentCase{"EmptyObject", json::object()},
        BrokenDocumentCase{"NotAnObject", json::array({1, 2, 3})},
        BrokenDocumentCase{"NumberAtTheTop", 42}),
    [](const ::testing::TestParamInfo<BrokenDocumentCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace ViewsTest
