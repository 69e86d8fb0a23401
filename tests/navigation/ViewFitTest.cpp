// The stacked panels' edges and the splitters' drag as plain functions of the splits, the shared
// height and each panel's least height: every panel keeps its least height where the window allows
// it, and shares a window too small alike.
#include <gtest/gtest.h>

#include <array>

#include "navigation/ViewFit.h"

namespace {

using Navigation::kDefaultSplits;
using Navigation::PanelHeights;
using Edges = std::array<float, Navigation::kStackedPanels + 1>;

// Least heights of the shape the workspace uses: two picture panels, a timeline, a taller Controls.
constexpr PanelHeights kLeast{100.0f, 100.0f, 110.0f, 200.0f};

TEST(ViewFitTest, PanelsKeepTheirLeastHeightsAndOtherwiseFollowTheSplits)
{
    const struct {
        const char* what;
        Navigation::Splits splits;
        float height;
        Edges edges;
    } cases[] = {
        {"a tall window follows the splits", kDefaultSplits, 1500.0f, {0, 630, 1080, 1260, 1500}},
        {"a 900-pixel window: Timeline and Controls grow to their least", kDefaultSplits, 866.0f,
         {0, 364, 556, 666, 866}},
        {"a 640-pixel window", kDefaultSplits, 600.0f, {0, 190, 290, 400, 600}},
        {"exactly the least heights", kDefaultSplits, 510.0f, {0, 100, 200, 310, 510}},
        {"too small: each gets half its least", kDefaultSplits, 255.0f, {0, 50, 100, 155, 255}},
        {"splits crowded at the top", {0.01f, 0.02f, 0.03f}, 1000.0f, {0, 100, 200, 310, 1000}},
        {"splits crowded at the bottom", {0.97f, 0.98f, 0.99f}, 1000.0f, {0, 590, 690, 800, 1000}},
        {"no height", kDefaultSplits, 0.0f, {0, 0, 0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Edges edges = Navigation::PanelEdges(c.splits, c.height, kLeast);
        EXPECT_EQ(edges, c.edges);
        for (size_t i = 0; i + 1 < edges.size(); ++i)
            EXPECT_LE(edges[i], edges[i + 1]) << "panel " << i;
    }
}

TEST(ViewFitTest, ADraggedSplitterStopsAtItsNeighboursLeastHeights)
{
    const struct {
        const char* what;
        int splitter;
        float y;
        float expected; // the dragged splitter's edge afterwards, in pixels
    } cases[] = {
        {"between Fields and Output, freely", 0, 500.0f, 500.0f},
        {"Fields kept at its least", 0, 20.0f, 100.0f},
        {"Output kept at its least", 0, 1070.0f, 980.0f},
        {"Controls kept at its least", 2, 1450.0f, 1300.0f},
        {"Timeline kept at its least", 2, 1100.0f, 1190.0f},
    };
    const float height = 1500.0f;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const Navigation::Splits moved = Navigation::MoveSplitter(kDefaultSplits, c.splitter, c.y, height, kLeast);
        const Edges edges = Navigation::PanelEdges(moved, height, kLeast);
        EXPECT_FLOAT_EQ(edges[static_cast<size_t>(c.splitter + 1)], c.expected);
        EXPECT_TRUE(Navigation::AreValidSplits(moved));
    }
}

} // namespace

namespace {

// A 1000 × 800 window whose Controls lines begin at y = 600.
TEST(ViewFitTest, ATooltipStaysOffTheControlsLinesAndInsideTheWindow)
{
    const Navigation::Box window{{0.0f, 0.0f}, {1000.0f, 800.0f}};
    constexpr float kControlsTop = 600.0f;
    const struct {
        const char* what;
        Navigation::Point pointer;
        Navigation::Point size;
        float x;
        float y;
    } cases[] = {
        {"room: right of the pointer, a little above it", {100, 100}, {200, 60}, 124, 92},
        {"reaching the Controls: raised to end on their top", {100, 560}, {200, 60}, 124, 540},
        {"ending right on the Controls' top stays", {100, 548}, {200, 60}, 124, 540},
        {"near the right edge: left of the pointer", {950, 100}, {200, 60}, 734, 92},
        {"wider than either side: from the window's left edge", {500, 100}, {990, 60}, 0, 92},
        {"taller than the room above the Controls: from the window's top", {100, 300}, {200, 700}, 124, 0},
        {"a pointer near the window's top: not above the window", {100, 4}, {200, 60}, 124, 0},
        {"a pointer on the Controls: only the window bounds it", {100, 650}, {200, 60}, 124, 642},
        {"a pointer near the window's bottom: raised into the window", {100, 780}, {200, 60}, 124, 740},
    };
    for (const auto& c : cases) {
        const Navigation::Point corner = Navigation::TooltipCorner(c.pointer, c.size, window, kControlsTop);
        EXPECT_FLOAT_EQ(corner.x, c.x) << c.what;
        EXPECT_FLOAT_EQ(corner.y, c.y) << c.what;
    }
}

} // namespace
