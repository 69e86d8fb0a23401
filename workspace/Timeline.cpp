// The "Timeline" panel: the whole clip as one strip of cycles, zoomed with the wheel around the
// pointer, panned by dragging, and a click goes to the cycle under the pointer.
#include <algorithm>
#include <cmath>
#include <string>

#include <imgui.h>

#include "project/SceneCopy.h"
#include "project/VideoRanges.h"
#include "project/Schema.h"
#include "workspace/CellHover.h"
#include "workspace/ExampleLayer.h"
#include "workspace/HoverTooltip.h"
#include "workspace/TimelineStrip.h"

namespace {

// One wheel notch zooms in (or out) by this factor.
constexpr double kWheelZoom = 0.8;
constexpr float kDragThreshold = 3.0f;
constexpr float kMinStripHeight = 12.0f;

struct LegendEntry {
    ImU32 color;
    const char* text;
};
constexpr LegendEntry kLegend[] = {
    {TimelineStrip::kDefaultColor, "default cadence"},
    {TimelineStrip::kEditedColor, "edited"},
    {TimelineStrip::kNoMatchColor, "frame without a match"},
    {TimelineStrip::kConflictColor, "two fields of one parity in a frame"},
    {TimelineStrip::kSceneChangeColor, "scene change"},
    {TimelineStrip::kCombedOutputColor, "output frame combs"},
    {TimelineStrip::kSuspectColor, "suspect"},
    {TimelineStrip::kVideoColor, "video"},
    {TimelineStrip::kKeptVideoColor, "kept as video"},
    {TimelineStrip::kSelectionColor, "selection"},
};

// The x of a cycle's left edge on the strip.
float CycleX(const Navigation::TimelineView& view, double cycle, int64_t cycleCount, double width)
{
    const double perPixel = view.cyclesPerPixel > 0.0 ? view.cyclesPerPixel : static_cast<double>(cycleCount) / width;
    return static_cast<float>((cycle - view.firstCycle) / perPixel);
}

// A band over the strip's middle for each range of cycles (at least a pixel wide), clipped to it.
void DrawBands(ImDrawList& drawList, ImVec2 pos, ImVec2 size, const Navigation::TimelineView& view, int64_t cycleCount,
               const Project::RangeSet& ranges, ImU32 color, float top, float bottom)
{
    drawList.PushClipRect(pos, ImVec2(pos.x + size.x, pos.y + size.y), true);
    for (const Project::InclusiveRange& range : ranges) {
        const float left = pos.x + CycleX(view, range.first, cycleCount, size.x);
        const float right = std::max(left + 1.0f, pos.x + CycleX(view, range.last + 1.0, cycleCount, size.x));
        drawList.AddRectFilled(ImVec2(left, pos.y + size.y * top), ImVec2(right, pos.y + size.y * bottom), color);
    }
    drawList.PopClipRect();
}

void DrawLegend()
{
    ImDrawList& drawList = *ImGui::GetWindowDrawList();
    const float box = ImGui::GetTextLineHeight() * 0.7f;
    for (const LegendEntry& entry : kLegend) {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        const float inset = (ImGui::GetTextLineHeight() - box) * 0.5f;
        drawList.AddRectFilled(ImVec2(pos.x, pos.y + inset), ImVec2(pos.x + box, pos.y + inset + box), entry.color);
        ImGui::Dummy(ImVec2(box, ImGui::GetTextLineHeight()));
        ImGui::SameLine();
        ImGui::TextUnformatted(entry.text);
        ImGui::SameLine(0.0f, ImGui::GetFontSize());
    }
    ImGui::NewLine();
}

std::string StateText(Navigation::CycleBits flags)
{
    std::string text;
    const auto add = [&text](const char* part) { text += (text.empty() ? "" : ", ") + std::string(part); };
    if (flags & Navigation::kOffPattern)
        add("off its scene's pattern");
    else if (flags & Navigation::kEdited)
        add("edited");
    if (flags & Navigation::kNoMatch)
        add("a frame without a match");
    if (flags & Navigation::kConflict)
        add("two fields of one parity in a frame");
    if (flags & Navigation::kSceneChange)
        add("scene change");
    if (flags & Navigation::kCombedOutput)
        add("an output frame combs");
    if (flags & Navigation::kSuspect)
        add("suspect");
    if (flags & Navigation::kVideo)
        add("video");
    if (flags & Navigation::kReviewed)
        add("reviewed");
    return text.empty() ? "default cadence" : text;
}

} // namespace

void ExampleLayer::DrawTimelinePanel()
{
    NavigationState& nav = m_Navigation;
    // The wheel zooms the strip rather than scrolling the panel.
    nav.layout.Begin(Panel::Timeline, ImGuiWindowFlags_NoScrollbar | ImGuiWindowFlags_NoScrollWithMouse);
    const int64_t cycleCount = nav.cycles.CycleCount();
    if (cycleCount == 0) {
        ImGui::TextDisabled("No clip");
        ImGui::End();
        return;
    }

    const ImVec2 available = ImGui::GetContentRegionAvail();
    const float legendHeight = ImGui::GetTextLineHeightWithSpacing();
    const ImVec2 size(std::floor(available.x), std::floor(std::max(kMinStripHeight, available.y - legendHeight)));
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    const double width = size.x;
    ImGui::InvisibleButton("##strip", size);
    const ImGuiIO& io = ImGui::GetIO();
    const double pointerX = io.MousePos.x - pos.x;
    // The pointer, not the library's hover, which keyboard navigation takes away until the mouse moves.
    const bool pointerOver = IsPointerOverLastItem();

    if (pointerOver && io.MouseWheel != 0.0f)
        nav.timeline = Navigation::ZoomAround(nav.timeline, pointerX, std::pow(kWheelZoom, io.MouseWheel), cycleCount, width);
    if (ImGui::IsItemActivated())
        nav.timelineDragged = false;
    // With Shift a press or a drag selects the cycles from the active one to the pointer's; without,
    // a click drops the selection.
    const int64_t pointerCycle = Navigation::CycleAt(nav.timeline, pointerX, cycleCount, width);
    if (ImGui::IsItemActive() && io.KeyShift) {
        nav.timelineDragged = true;
        nav.timelineSelection = Project::InclusiveRange{static_cast<int>(std::min<int64_t>(m_ActiveCycle, pointerCycle)),
                                                        static_cast<int>(std::max<int64_t>(m_ActiveCycle, pointerCycle))};
    } else if (ImGui::IsItemActive() && ImGui::IsMouseDragging(ImGuiMouseButton_Left, kDragThreshold)) {
        nav.timelineDragged = true;
        nav.timeline = Navigation::Pan(nav.timeline, io.MouseDelta.x, cycleCount, width);
    }
    if (ImGui::IsItemDeactivated() && !nav.timelineDragged && pointerOver) {
        nav.timelineSelection.reset();
        JumpTo(pointerCycle);
    }
    // A cycle reached by the keys or a jump is scrolled into view; a pan is left where the user put it.
    if (nav.timelineCycle != m_ActiveCycle) {
        nav.timeline = Navigation::Reveal(nav.timeline, m_ActiveCycle, cycleCount, width);
        nav.timelineCycle = m_ActiveCycle;
    }

    TimelineStrip::Draw(*ImGui::GetWindowDrawList(), pos, size, nav.cycles, nav.timeline, m_ActiveCycle);
    // Video ranges as a band across the states, the selection as a thin one along the bottom.
    DrawBands(*ImGui::GetWindowDrawList(), pos, size, nav.timeline, cycleCount, Project::VideoCycles(m_Project),
              TimelineStrip::kKeptVideoColor, 0.35f, 0.65f);
    if (nav.timelineSelection)
        DrawBands(*ImGui::GetWindowDrawList(), pos, size, nav.timeline, cycleCount, {*nav.timelineSelection},
                  TimelineStrip::kSelectionColor, 0.85f, 1.0f);

    if (pointerOver) {
        const int64_t cycle = Navigation::CycleAt(nav.timeline, pointerX, cycleCount, width);
        const Project::SceneRange scene = Project::FindSceneRange(m_Project, cycle * Schema::kFieldsPerCycle, m_FieldCount);
        ShowHoverTooltip(nav.layout, Navigation::WhereAmI(cycle, ClipFacts(), scene.start, scene.writeEnd - 1) + "\n" +
                                         StateText(nav.cycles.Flags(cycle)));
    }
    DrawLegend();
    ImGui::End();
}
