// The view that fits the window: the panels stacked from top to bottom with splitters between them,
// and the cell size that fits a grid of pictures into a panel in both directions, keeping the
// pictures' aspect ratio; and where a hover tooltip goes so that it hides no line the user reads.
#pragma once

#include <array>

namespace Navigation {

constexpr int kStackedPanels = 4;
// The splitters' places as fractions of the height the panels share, top to bottom.
using Splits = std::array<float, kStackedPanels - 1>;
constexpr Splits kDefaultSplits{0.42f, 0.72f, 0.84f};

// The least height of each panel, top to bottom, in pixels.
using PanelHeights = std::array<float, kStackedPanels>;

// The top of each panel and the bottom of the last, in pixels from the top of the shared height;
// every panel is at least its least height tall. When the height cannot hold them all, each panel
// gets the same share of its least height.
std::array<float, kStackedPanels + 1> PanelEdges(const Splits& splits, float height, const PanelHeights& least);
// The splits after splitter i was dragged to y pixels from the top, kept between its neighbours' least
// heights.
Splits MoveSplitter(const Splits& splits, int i, float y, float height, const PanelHeights& least);
// Splits from a file, when they are usable: increasing, inside (0, 1).
bool AreValidSplits(const Splits& splits);

struct CellSize {
    float width = 0.0f;
    float height = 0.0f;
};

// The largest cell of aspect width / height = aspect such that columns × rows cells with the given
// spacing between them fit into width × height; whole pixels, never negative.
CellSize FitCells(float width, float height, int columns, int rows, float spacingX, float spacingY, float aspect);

struct Point {
    float x = 0.0f;
    float y = 0.0f;
};
struct Box {
    Point min;
    Point max;
};

// Where a tooltip sits beside the pointer, clear of its arrow: this far right of it (or left, where
// the right has no room), its top this far above the pointer.
constexpr float kTooltipRightGap = 24.0f;
constexpr float kTooltipLeftGap = 16.0f;
constexpr float kTooltipRise = 8.0f;

// The top-left corner of a tooltip of this size for a pointer in the window: beside the pointer,
// raised as far as needed so that it ends above keepClearFrom (the lines the user reads while the
// pointer rests on a picture: the position and the status line) and inside the window. A pointer at
// or below keepClearFrom is already on those lines, and only the window bounds its tooltip.
Point TooltipCorner(Point pointer, Point size, const Box& window, float keepClearFrom);

} // namespace Navigation
