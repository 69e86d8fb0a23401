// The tiled panels: their places from the splitters, the splitters' drags, and the saved layout.
#include "workspace/PanelLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <imgui_internal.h>

namespace {

constexpr const char* kSettingsType = "FieldloomLayout";
constexpr const char* kSettingsEntry = "Panels";
constexpr float kSplitterThickness = 6.0f;
// What each panel keeps in view however small the window: pictures of two rows' height in Fields and
// Output, a strip of this height and its legend in the Timeline, and in Controls the cycle slider and
// the lines that say where the user is and what went wrong (the position, the status line, the
// analysis' count and the active cycle's reason).
constexpr float kPictureRowsInView = 2.0f;
constexpr float kTimelineStripInView = 32.0f;
constexpr float kControlsLinesInView = 4.0f;
constexpr ImU32 kSplitterHoverColor = 0x80FFFFFF;
constexpr const char* kPanelTitles[Navigation::kStackedPanels] = {"Fields", "Output", "Timeline", "Controls"};

constexpr const char* kLookListTitle = "Needs a look";
// The list's share of the Controls tile's width.
constexpr float kLookListShare = 0.4f;
constexpr ImGuiWindowFlags kTileFlags = ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoResize | ImGuiWindowFlags_NoCollapse |
                                        ImGuiWindowFlags_NoSavedSettings | ImGuiWindowFlags_NoNavInputs;

float LookListWidth(float tileWidth)
{
    return std::floor(tileWidth * kLookListShare);
}

struct Area {
    ImVec2 pos;
    ImVec2 size;
};

// In pixels of the current style and font: a panel's title bar and padding, then its rows.
Navigation::PanelHeights LeastPanelHeights()
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const float chrome = ImGui::GetFrameHeight() + 2.0f * style.WindowPadding.y + kSplitterThickness;
    const float row = ImGui::GetFrameHeightWithSpacing();
    const float line = ImGui::GetTextLineHeightWithSpacing();
    return {chrome + kPictureRowsInView * row, chrome + kPictureRowsInView * row,
            chrome + kTimelineStripInView + line + style.ItemSpacing.y, chrome + row + kControlsLinesInView * line};
}

// The panels share the viewport's work area (below the menu bar).
Area WorkArea()
{
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    return Area{viewport->WorkPos, viewport->WorkSize};
}

// The pointer returned here comes back to ReadLine as its entry; null makes Dear ImGui skip the
// section's lines.
void* ReadOpen(ImGuiContext*, ImGuiSettingsHandler*, const char* name)
{
    return std::strcmp(name, kSettingsEntry) == 0 ? &PanelLayout::Splits() : nullptr;
}

// A line that does not parse, or splitters out of order, leave the first-run places.
void ReadLine(ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line)
{
    // Parsed into a local first, so a line with only two numbers cannot leave the shared splits
    // half changed.
    Navigation::Splits splits{};
    if (std::sscanf(line, "Splits=%f,%f,%f", &splits[0], &splits[1], &splits[2]) == 3 &&
        Navigation::AreValidSplits(splits))
        *static_cast<Navigation::Splits*>(entry) = splits;
}

void WriteAll(ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out)
{
    const Navigation::Splits& splits = PanelLayout::Splits();
    // The "Splits=" line has to keep the form that ReadLine scans.
    out->appendf("[%s][%s]\nSplits=%.4f,%.4f,%.4f\n\n", kSettingsType, kSettingsEntry, splits[0], splits[1], splits[2]);
}

} // namespace

Navigation::Splits& PanelLayout::Splits()
{
    static Navigation::Splits splits = Navigation::kDefaultSplits;
    return splits;
}

PanelLayout::PanelLayout()
{
    Splits() = Navigation::kDefaultSplits;
    RegisterSettings();
}

void PanelLayout::RegisterSettings()
{
    // The context is tested first because the handler lookup reads it; finding the handler already
    // there keeps a repeated call from adding a second one.
    if (!ImGui::GetCurrentContext() || ImGui::FindSettingsHandler(kSettingsType))
        return;
    ImGuiSettingsHandler handler;
    handler.TypeName = kSettingsType;
    // Dear ImGui looks handlers up by this hash, so it must be made from the same string as
    // TypeName.
    handler.TypeHash = ImHashStr(kSettingsType);
    handler.ReadOpenFn = ReadOpen;
    handler.ReadLineFn = ReadLine;
    handler.WriteAllFn = WriteAll;
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

void PanelLayout::DrawSplitters()
{
    const Area area = WorkArea();
    Navigation::Splits& splits = Splits();
    const auto edges = Navigation::PanelEdges(splits, area.size.y, LeastPanelHeights());
    for (int i = 0; i < Navigation::kStackedPanels - 1; ++i) {
        const ImVec2 min(area.pos.x, area.pos.y + edges[static_cast<size_t>(i + 1)] - kSplitterThickness);
        ImGui::SetCursorScreenPos(min);
        ImGui::PushID(i);
        ImGui::InvisibleButton("##splitter", ImVec2(area.size.x, kSplitterThickness));
        ImGui::PopID();
        if (ImGui::IsItemHovered() || ImGui::IsItemActive()) {
            ImGui::SetMouseCursor(ImGuiMouseCursor_ResizeNS);
            ImGui::GetWindowDrawList()->AddRectFilled(min, ImVec2(min.x + area.size.x, min.y + kSplitterThickness),
                                                      kSplitterHoverColor);
        }
        if (ImGui::IsItemActive() && ImGui::GetIO().MouseDelta.y != 0.0f) {
            const float y = ImGui::GetIO().MousePos.y - area.pos.y + kSplitterThickness * 0.5f;
            splits = Navigation::MoveSplitter(splits, i, y, area.size.y, LeastPanelHeights());
            ImGui::MarkIniSettingsDirty();
        }
    }
}

void PanelLayout::Begin(Panel panel, ImGuiWindowFlags extraFlags) const
{
    const Area area = WorkArea();
    const auto edges = Navigation::PanelEdges(Splits(), area.size.y, LeastPanelHeights());
    const size_t i = static_cast<size_t>(panel);
    const float gap = i + 1 < static_cast<size_t>(Navigation::kStackedPanels) ? kSplitterThickness : 0.0f;
    const float width = panel == Panel::Controls ? area.size.x - LookListWidth(area.size.x) : area.size.x;
    ImGui::SetNextWindowPos(ImVec2(area.pos.x, area.pos.y + edges[i]));
    ImGui::SetNextWindowSize(ImVec2(width, edges[i + 1] - edges[i] - gap));
    ImGui::Begin(kPanelTitles[i], nullptr, kTileFlags | extraFlags);
}

void PanelLayout::BeginLookList() const
{
    const Area area = WorkArea();
    const auto edges = Navigation::PanelEdges(Splits(), area.size.y, LeastPanelHeights());
    const size_t i = static_cast<size_t>(Panel::Controls);
    const float width = LookListWidth(area.size.x);
    ImGui::SetNextWindowPos(ImVec2(area.pos.x + area.size.x - width, area.pos.y + edges[i]));
    ImGui::SetNextWindowSize(ImVec2(width, edges[i + 1] - edges[i]));
    ImGui::Begin(kLookListTitle, nullptr, kTileFlags);
}

float PanelLayout::Top(Panel panel) const
{
    const Area area = WorkArea();
    return area.pos.y + Navigation::PanelEdges(Splits(), area.size.y, LeastPanelHeights())[static_cast<size_t>(panel)];
}

ImVec2 FitCellsInWindow(int columns, int rows, float aspect, float reservedHeight)
{
    ImVec2 available = ImGui::GetContentRegionAvail();
    available.y = std::max(0.0f, available.y - reservedHeight);
    const ImVec2 spacing = ImGui::GetStyle().ItemSpacing;
    const Navigation::CellSize cell =
        Navigation::FitCells(available.x, available.y, columns, rows, spacing.x, spacing.y, aspect);
    return ImVec2(cell.width, cell.height);
}
