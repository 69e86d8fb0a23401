// The stacked panels' heights, the cell size that fits a grid of pictures into a panel, and where a
// tooltip goes.
#include "navigation/ViewFit.h"

#include <algorithm>
#include <cmath>

namespace Navigation {

namespace {

// The least heights, scaled down alike when together they exceed the height.
PanelHeights Attainable(const PanelHeights& least, float height)
{
    float total = 0.0f;
    for (const float panel : least)
        total += std::max(panel, 0.0f);
    const float scale = total > height && total > 0.0f ? std::max(height, 0.0f) / total : 1.0f;
    PanelHeights attainable{};
    for (size_t i = 0; i < attainable.size(); ++i)
        attainable[i] = std::floor(std::max(least[i], 0.0f) * scale);
    return attainable;
}

} // namespace

std::array<float, kStackedPanels + 1> PanelEdges(const Splits& splits, float height, const PanelHeights& least)
{
    const PanelHeights panels = Attainable(least, height);
    // The least height of the panels from i to the last.
    std::array<float, kStackedPanels + 1> below{};
    for (int i = kStackedPanels - 1; i >= 0; --i)
        below[static_cast<size_t>(i)] = below[static_cast<size_t>(i + 1)] + panels[static_cast<size_t>(i)];
    std::array<float, kStackedPanels + 1> edges{};
    edges[kStackedPanels] = height;
    for (size_t i = 1; i < kStackedPanels; ++i) {
        const float wanted = std::round(splits[i - 1] * height);
        // Room above for this panel, below for the ones after it.
        edges[i] = std::clamp(wanted, edges[i - 1] + panels[i - 1], std::max(edges[i - 1] + panels[i - 1], height - below[i]));
    }
    return edges;
}

Splits MoveSplitter(const Splits& splits, int i, float y, float height, const PanelHeights& least)
{
    if (height <= 0.0f || i < 0 || i >= kStackedPanels - 1)
        return splits;
    const std::array<float, kStackedPanels + 1> edges = PanelEdges(splits, height, least);
    const PanelHeights panels = Attainable(least, height);
    const size_t edge = static_cast<size_t>(i + 1);
    const float lo = edges[edge - 1] + panels[edge - 1];
    const float hi = edges[edge + 1] - panels[edge];
    Splits moved = splits;
    for (size_t k = 0; k < moved.size(); ++k)
        moved[k] = edges[k + 1] / height;
    moved[static_cast<size_t>(i)] = std::clamp(y, lo, std::max(lo, hi)) / height;
    return moved;
}

bool AreValidSplits(const Splits& splits)
{
    float previous = 0.0f;
    for (const float split : splits) {
        // Written as a negation so that NaN fails too.
        if (!(split > previous && split < 1.0f))
            return false;
        previous = split;
    }
    return true;
}

CellSize FitCells(float width, float height, int columns, int rows, float spacingX, float spacingY, float aspect)
{
    if (columns <= 0 || rows <= 0 || !(aspect > 0.0f))
        return {};
    // Gaps lie only between cells: 4 columns in 1000 pixels with spacing 8 get (1000 - 24) / 4 =
    // 244 each.
    const float byWidth = (width - spacingX * static_cast<float>(columns - 1)) / static_cast<float>(columns);
    const float byHeight = (height - spacingY * static_cast<float>(rows - 1)) / static_cast<float>(rows);
    float cellWidth = std::min(byWidth, byHeight * aspect);
    if (!(cellWidth > 0.0f))
        return {};
    // Rounded down before the height is derived, so the height follows the width really used.
    cellWidth = std::floor(cellWidth);
    const float cellHeight = std::floor(std::min(cellWidth / aspect, byHeight));
    return CellSize{cellWidth, std::max(0.0f, cellHeight)};
}

} // namespace Navigation

namespace Navigation {

Point TooltipCorner(Point pointer, Point size, const Box& window, float keepClearFrom)
{
    const float floor = pointer.y < keepClearFrom ? std::min(keepClearFrom, window.max.y) : window.max.y;
    Point corner{pointer.x + kTooltipRightGap, std::min(pointer.y - kTooltipRise, floor - size.y)};
    if (corner.x + size.x > window.max.x)
        corner.x = pointer.x - kTooltipLeftGap - size.x;
    // Taller or wider than the room: from the window's top or left edge.
    corner.x = std::max(window.min.x, corner.x);
    corner.y = std::max(window.min.y, corner.y);
    return corner;
}

} // namespace Navigation
