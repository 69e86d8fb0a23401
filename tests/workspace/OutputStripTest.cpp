// The output strip: borders and freeze labels, the F key and the tooltip.
#include <algorithm>
#include <cfloat>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"

using Schema::kNoMatchKey;
using Schema::kNoMatchNextValue;

namespace ViewsTest {
namespace {

using nlohmann::json;

// ImU32 packs alpha, blue, green and red from the high byte down by default, so 0xC82222B2 reads
// as red B2, green 22, blue 22 at alpha C8. The colours here are compared with the drawn ones as
// whole values, alpha included.
constexpr ImU32 kSilver = 0xC8C0C0C0;

// The checks read what was really drawn: a test loads a document, runs frames, then picks quads by
// exact colour and place around an output cell. Key tests hover a cell first and then compare the
// document's no-match member.
class OutputStripTest : public ViewFixture {
protected:
    // The solid quads of the colour drawn on or just around output cell k.
    std::vector<Quad> QuadsOnCell(int k, ImU32 color) const
    {
        // Cell k has to be drawn already, because its rectangle is taken here without a check.
        const Quad cell = *OutputCell(k);
        std::vector<Quad> found;
        for (const Quad& quad : SolidQuadsOfColor(Quads(), color)) {
            // A quad counts when it lies wholly within 3 px of the cell. The border reaches 1.5 px
            // out and a 1 px dark line beside it makes 2.5 px, so both fit.
            if (quad.min.x >= cell.min.x - 3.0f && quad.max.x <= cell.max.x + 3.0f &&
                quad.min.y >= cell.min.y - 3.0f && quad.max.y <= cell.max.y + 3.0f)
                found.push_back(quad);
        }
        return found;
    }

    // An outline drawn without anti-aliasing is one quad per side; their short side is the thickness,
    // and together they run around the cell's edge.
    void ExpectBorder(int k, ImU32 color) const
    {
        // The helper runs for several cells, and the trace tells which one a failure belongs to.
        SCOPED_TRACE("cell " + std::to_string(k));
        const Quad cell = *OutputCell(k);
        std::vector<Quad> sides;
        for (const Quad& quad : QuadsOnCell(k, color)) {
            // A label box can share the border's colour, as silver does. The short side tells them
            // apart: 4 px for a border side, more than 5 px for the box.
            if (std::min(quad.Width(), quad.Height()) < 5.0f)
                sides.push_back(quad);
        }
        // This has to stop the helper, since front() below needs at least one side. ASSERT leaves
        // this function and not the test that called it.
        ASSERT_EQ(sides.size(), 4u);
        Quad outline = sides.front();
        for (const Quad& side : sides) {
            // Of the 4 px, 2 lie outside the centre line. With that line half a pixel inside the
            // edge, 1.5 px remain outside the cell, the figure checked below.
            EXPECT_NEAR(std::min(side.Width(), side.Height()), 4.0f, 0.01f);
            outline.min = ImMin(outline.min, side.min);
            outline.max = ImMax(outline.max, side.max);
        }
        // The line is centred half a pixel inside the rectangle's edge, so it sticks out by 1.5 px.
        EXPECT_NEAR(outline.min.x, cell.min.x - 1.5f, 0.02f);
        EXPECT_NEAR(outline.min.y, cell.min.y - 1.5f, 0.02f);
        EXPECT_NEAR(outline.max.x, cell.max.x + 1.5f, 0.02f);
        EXPECT_NEAR(outline.max.y, cell.max.y + 1.5f, 0.02f);
    }
};

TEST_F(OutputStripTest, BordersInTheColourOfTheirFramesCodes)
{
    Load(DefaultDocument(200), 200, 0);
    // One colour per cell from left to right, so the array must hold as many entries as a film
    // cycle has output frames.
    const ImU32 colors[] = {0xC82222B2, 0xC8CD0000, 0xC8008000, 0xC8D30094};
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
        ExpectBorder(k, colors[k]);
        EXPECT_TRUE(QuadsOnCell(k, kSilver).empty()) << "no label box without a freeze label, cell " << k;
        // A dark line on each side of the border: 8 sides of 1 px, just outside and just inside it.
        const std::vector<Quad> outline = QuadsOnCell(k, kOutlineColor);
        ASSERT_EQ(outline.size(), 8u) << "cell " << k;
        const Quad cell = *OutputCell(k);
        for (const Quad& side : outline) {
            EXPECT_NEAR(std::min(side.Width(), side.Height()), 1.0f, 0.01f);
            EXPECT_GE(side.min.x, cell.min.x - 3.0f);
            EXPECT_LE(side.max.x, cell.max.x + 3.0f);
        }
    }
}

TEST_F(OutputStripTest, FreezeLabelTurnsBorderSilverOnASilverBox)
{
    Load(DefaultDocument(200), 200, 0);
    // Cycle 0 is active, so label 1 falls on cell 1. The quads are those of the last frame drawn,
    // hence the extra frame before any check.
    layer->m_FreezeLabels[1] = "12";
    Frame();
    ExpectBorder(1, kSilver);
    // Silver has to replace the cell's own colour and not be painted over it, while the unlabelled
    // neighbour keeps its own.
    EXPECT_TRUE(QuadsOnCell(1, 0xC8CD0000).empty());
    ExpectBorder(0, 0xC82222B2);

    std::vector<Quad> boxes;
    for (const Quad& quad : QuadsOnCell(1, kSilver)) {
        // The reverse of the size test in ExpectBorder: the four thin silver sides drop out and
        // the label's box remains.
        if (std::min(quad.Width(), quad.Height()) > 5.0f)
            boxes.push_back(quad);
    }
    ASSERT_EQ(boxes.size(), 1u);
    // The left margin only: the box ends at the text's right end.
    ExpectCornerLabelBox(*OutputCell(1), boxes.front(), "12", 0.0f);
}

TEST_F(OutputStripTest, CellsFormOneRow)
{
    Load(DefaultDocument(200), 200, 0);
    for (int k = 1; k < Schema::kOutputFramesPerCycle; ++k) {
        EXPECT_EQ(OutputCell(k)->min.y, OutputCell(0)->min.y);
        // Each cell starts strictly to the right of where the one before ends, so neither an
        // overlap nor a shared edge passes.
        EXPECT_GT(OutputCell(k)->min.x, OutputCell(k - 1)->max.x);
    }
}

TEST_F(OutputStripTest, FTogglesTheGlobalFrameAndTheTooltipNamesTheCell)
{
    Load(DefaultDocument(200), 200, 5);
    HoverOutput(2);
    Frame(); // a tooltip is sized in the frame it appears and drawn from the next one
    // Cell 2 of cycle 5 is output frame 4 × 5 + 2 = 22. The tooltip counts the cell from 1, hence
    // 3, and the expected text has no spaces.
    EXPECT_EQ(Tooltip(), "Frame3(outputframe22)");

    PressInFrame({Key::F});
    // The choice is stored under the output frame's number in the whole clip, written as text, and
    // not under the cell's place in the cycle.
    EXPECT_EQ(layer->m_Project[kNoMatchKey], json({{"22", kNoMatchNextValue}}));
    EXPECT_EQ(Tooltip(), "Frame3(outputframe22)");
    PressInFrame({Key::F});
    // The second press takes the entry out but leaves the member behind as an empty object.
    EXPECT_EQ(layer->m_Project[kNoMatchKey], json::object());
}

TEST_F(OutputStripTest, HCyclesTheNoMatchChoicesOfTheFilmFrame)
{
    Load(DefaultDocument(200), 200, 5);
    HoverOutput(2);
    // The states expected after each press in turn: next, one field, then no entry, which brings
    // the frame back to where it began.
    const json expected[] = {json({{"22", kNoMatchNextValue}}), json({{"22", Schema::kNoMatchOneFieldValue}}),
                             json::object()};
    for (const json& after : expected) {
        PressInFrame({Key::H});
        EXPECT_EQ(layer->m_Project[kNoMatchKey], after);
    }
    EXPECT_EQ(layer->m_History.StepCount(), 3u) << "each press is an undo step";
}

TEST_F(OutputStripTest, AVideoCycleShowsFiveFramesThatTakeNoNoMatchChoice)
{
    json document = DefaultDocument(200);
    // Inner pairs of numbers make JSON arrays, so this is [[5,5]], the inclusive range of cycle 5
    // alone. A pair that starts with a string, as in the no-match values, makes an object member
    // instead.
    document[Schema::kVideoRangesKey] = {{5, 5}};
    Load(document, 200, 5);
    // No output clip is built here, so the test sets both values itself. The video cycle gives
    // five frames where a film cycle gives four, which adds one to the count.
    layer->m_OutputVideoCycles = {{5, 5}}; // as a rebuild of the output clip leaves it
    layer->m_OutputFrameCount += 1;
    Frame();
    for (int k = 0; k < Schema::kVideoFramesPerCycle; ++k)
        ASSERT_TRUE(OutputCell(k)) << "cell " << k;
    EXPECT_EQ(OutputCell(4)->min.y, OutputCell(0)->min.y) << "one row";
    HoverOutput(2);
    PressInFrame({Key::F});
    PressInFrame({Key::H});
    // Cell 2 is hovered as in the film tests, where the same keys write an entry, so the empty
    // object comes from the cycle being video.
    EXPECT_EQ(layer->m_Project[kNoMatchKey], json::object());

    layer->m_ActiveCycle = 6;
    Frame();
    Frame();
    EXPECT_FALSE(OutputCell(4)) << "a film cycle has four";
}

TEST_F(OutputStripTest, FDoesNothingWithoutHover)
{
    Load(DefaultDocument(200), 200, 5);
    PressInFrame({Key::F});
    EXPECT_EQ(layer->m_Project[kNoMatchKey], json::object());
}

// One state of the no-match member before F is pressed and the state it must have afterwards.
struct NoMatchCase {
    const char* name;
    json before; // null: the member is absent
    json after;
    // Set when the old value is not an object and is lost, which has to be reported on stderr.
    bool reportsReplacement;
};

// Adds the parameter to the strip's fixture. The tests written for OutputStripTest are not run
// again for each case.
class NoMatchKeyTest : public OutputStripTest, public ::testing::WithParamInterface<NoMatchCase> {};

TEST_P(NoMatchKeyTest, OneFOverCell2OfCycle5)
{
    const NoMatchCase& c = GetParam();
    json document = DefaultDocument(200);
    // The default document has the member, so the case without it must erase it; storing null
    // would be a different document.
    if (c.before.is_null())
        document.erase(kNoMatchKey);
    else
        document[kNoMatchKey] = c.before;
    Load(document, 200, 5);
    HoverOutput(2);

    ::testing::internal::CaptureStderr();
    // Capturing begins after the load and the hover, so the text holds what this key press reports
    // and nothing from the setup.
    PressInFrame({Key::F});
    const std::string diagnostics = ::testing::internal::GetCapturedStderr();

    EXPECT_EQ(layer->m_Project[kNoMatchKey], c.after);
    if (c.reportsReplacement) {
        EXPECT_NE(diagnostics.find(std::string("\"") + kNoMatchKey + "\""), std::string::npos) << diagnostics;
        EXPECT_NE(diagnostics.find("replaced"), std::string::npos) << diagnostics;
    } else {
        // An entry added or removed in a proper object, or a missing member created, must print
        // nothing at all.
        EXPECT_EQ(diagnostics, "");
    }
}

// F removes an entry whatever its value, so 5 under "22" goes and "3" stays. A text, an array or a
// number is replaced by a new object holding frame 22; neither [22] nor 22 counts as a choice
// already made for that frame. The names become part of the test names, so they must be unique and
// free of spaces.
INSTANTIATE_TEST_SUITE_P(Members, NoMatchKeyTest,
    ::testing::Values(NoMatchCase{"Absent", nullptr, {{"22", kNoMatchNextValue}}, false},
        NoMatchCase{
            "OthersKept", {{"3", kNoMatchNextValue}}, {{"3", kNoMatchNextValue}, {"22", kNoMatchNextValue}}, false},
        NoMatchCase{"AnyValueRemoved", {{"22", 5}, {"3", kNoMatchNextValue}}, {{"3", kNoMatchNextValue}}, false},
        NoMatchCase{"TextReplaced", "oops", {{"22", kNoMatchNextValue}}, true},
        NoMatchCase{"ArrayReplaced", json::array({22}), {{"22", kNoMatchNextValue}}, true},
        NoMatchCase{"NumberReplaced", 22, {{"22", kNoMatchNextValue}}, true}),
    [](const ::testing::TestParamInfo<NoMatchCase>& param) { return std::string(param.param.name); });

} // namespace
} // namespace ViewsTest
