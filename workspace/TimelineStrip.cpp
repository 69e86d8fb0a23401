// Drawing the timeline's strip: one column per pixel from the cycles' summaries, and the active
// cycle's mark.
#include "workspace/TimelineStrip.h"

#include <algorithm>
#include <cmath>

namespace TimelineStrip {
namespace {

// Draws the timeline strip in one pass over the pixel columns. Each column is mapped to a
// half-open range of cycles, and the one summary of that range colours three stacked bands: scene
// changes, states and analysis. Each band joins equal neighbours into one rectangle and holds the
// last run back until it is flushed. The active cycle's marker comes last, so that it lies over
// the bands.
constexpr float kSceneBandHeight = 4.0f;
constexpr float kAnalysisBandHeight = 5.0f;
constexpr float kMarkerWidth = 2.0f;
constexpr ImU32 kMarkerOutline = 0xFF000000;
constexpr ImU32 kNoColor = 0;

// The heat becomes the alpha of the suspect colour: 0.5 gives 128, so 0x8000D0FF. A heat that
// rounds to alpha 0 returns kNoColor, which Band leaves undrawn.
ImU32 HeatColor(float heat)
{
    const int alpha = static_cast<int>(std::lround(std::clamp(heat, 0.0f, 1.0f) * 255.0f));
    return alpha == 0 ? kNoColor : (kSuspectColor & 0x00FFFFFFu) | (static_cast<ImU32>(alpha) << 24);
}

// Consecutive columns of one colour become one rectangle.
class Band {
public:
    Band(ImDrawList& drawList, float top, float bottom) : m_DrawList(drawList), m_Top(top), m_Bottom(bottom) {}

    void Column(float x0, float x1, ImU32 color)
    {
        // A run grows only while the columns touch; a new colour or a gap draws the pending run
        // first.
        if (color == m_Color && x0 <= m_End) {
            m_End = x1;
            return;
        }
        Flush();
        m_Start = x0;
        m_End = x1;
        m_Color = color;
    }

    void Flush()
    {
        if (m_Color != kNoColor && m_End > m_Start)
            m_DrawList.AddRectFilled(ImVec2(m_Start, m_Top), ImVec2(m_End, m_Bottom), m_Color);
        // Forgetting the colour keeps a second Flush from drawing the same run again.
        m_Color = kNoColor;
    }

private:
    ImDrawList& m_DrawList;
    float m_Top;
    float m_Bottom;
    float m_Start = 0.0f;
    float m_End = 0.0f;
    ImU32 m_Color = kNoColor;
};

} // namespace

// The order of the tests is the priority: with both kNoMatch and kEdited set, kNoMatchColor wins.
// No flag gives grey, so the states band has no holes.
ImU32 StateColor(Navigation::CycleBits flags)
{
    if (flags & Navigation::kConflict)
        return kConflictColor;
    if (flags & Navigation::kNoMatch)
        return kNoMatchColor;
    if (flags & Navigation::kEdited)
        return kEditedColor;
    return kDefaultColor;
}

void Draw(ImDrawList& drawList, ImVec2 pos, ImVec2 size, const Navigation::CycleStates& cycles,
          const Navigation::TimelineView& view, int64_t activeCycle)
{
    const int64_t cycleCount = cycles.CycleCount();
    const int columns = static_cast<int>(size.x);
    if (cycleCount == 0 || columns <= 0)
        return;
    const double width = static_cast<double>(size.x);
    const Navigation::TimelineView shown = Navigation::Fitted(view, cycleCount, width);
    // Without a positive zoom the whole timeline fills the width: 3000 cycles on 1000 pixels give
    // 3 cycles per pixel.
    const double scale = shown.cyclesPerPixel > 0.0 ? shown.cyclesPerPixel : static_cast<double>(cycleCount) / width;

    const float top = pos.y;
    const float bottom = pos.y + size.y;
    Band scenes(drawList, top, top + kSceneBandHeight);
    Band states(drawList, top + kSceneBandHeight, bottom - kAnalysisBandHeight);
    Band analysis(drawList, bottom - kAnalysisBandHeight, bottom);
    for (int column = 0; column < columns; ++column) {
        const int64_t first = static_cast<int64_t>(std::floor(shown.firstCycle + column * scale));
        if (first >= cycleCount)
            break;
        // At 2.5 cycles per pixel, column 0 covers cycles 0 and 1, and column 1 covers 2 to 4. At
        // 0.25 the floors often coincide, so at least one cycle is taken.
        const int64_t end = std::max(first + 1, static_cast<int64_t>(std::floor(shown.firstCycle + (column + 1) * scale)));
        const Navigation::CycleSummary summary = cycles.Summary(first, end);
        const float x0 = pos.x + static_cast<float>(column);
        const float x1 = x0 + 1.0f;
        scenes.Column(x0, x1, (summary.flags & Navigation::kSceneChange) ? kSceneChangeColor : kNoColor);
        states.Column(x0, x1, StateColor(summary.flags));
        // A frame that combs is what the user sees in the film: it shows over a doubt of the analysis.
        analysis.Column(x0, x1, (summary.flags & Navigation::kCombedOutput) ? kCombedOutputColor
                                : (summary.flags & Navigation::kSuspect)    ? kSuspectColor
                                : (summary.flags & Navigation::kVideo) ? kVideoColor
                                                                       : HeatColor(summary.heat));
    }
    // The last run of each band is still pending after the loop.
    scenes.Flush();
    states.Flush();
    analysis.Flush();

    const double markerX = (static_cast<double>(activeCycle) - shown.firstCycle) / scale;
    // 1 / scale is a cycle's width in pixels, so a cycle that starts left of the strip but reaches
    // into it keeps its marker.
    if (markerX > -1.0 / scale && markerX < width) {
        const float x0 = pos.x + static_cast<float>(std::floor(markerX));
        const float x1 = x0 + std::max(kMarkerWidth, static_cast<float>(1.0 / scale));
        drawList.AddRectFilled(ImVec2(x0 - 1.0f, top), ImVec2(x1 + 1.0f, bottom), kMarkerOutline);
        drawList.AddRectFilled(ImVec2(x0, top), ImVec2(x1, bottom), kActiveColor);
    }
}

} // namespace TimelineStrip
