/*
 * Lays out stacked panels and grids of cells in pixels. Splits are stored as fractions of the
 * height; PanelEdges turns them into pixel edges, and MoveSplitter starts from those edges and
 * converts back to fractions.
 */
#include "navigation/ViewFit.h"

#include <algorithm>
#include <cmath>

namespace Navigation {

std::array<float, kStackedPanels + 1> PanelEdges(const Splits& splits, float height, float minHeight)
{
    // When the height can't give every panel minHeight, they share it equally.
    const float least = std::min(minHeight, height / kStackedPanels);
    std::array<float, kStackedPanels + 1> edges{};
    edges[kStackedPanels] = height;
    for (int i = 1; i < kStackedPanels; ++i) {
        // The splits hold just the inner edges, so edge i comes from split i - 1.
        const float wanted = std::round(splits[static_cast<size_t>(i - 1)] * height);
        // Room above for this panel, below for the ones after it.
        edges[static_cast<size_t>(i)] =
            std::clamp(wanted, edges[static_cast<size_t>(i - 1)] + least, height - least * static_cast<float>(kStackedPanels - i));
    }
    return edges;
}

Splits MoveSplitter(const Splits& splits, int i, float y, float height, float minHeight)
{
    if (height <= 0.0f || i < 0 || i >= kStackedPanels - 1)
        return splits;
    const std::array<float, kStackedPanels + 1> edges = PanelEdges(splits, height, minHeight);
    const float least = std::min(minHeight, height / kStackedPanels);
    const size_t edge = static_cast<size_t>(i + 1);
    const float lo = edges[edge - 1] + least;
    const float hi = edges[edge + 1] - least;
    Splits moved = splits;
    // Every split is rewritten from its drawn edge, so the others stay where they are seen, even
    // where the minimum had pushed them.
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
