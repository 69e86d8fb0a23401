// The hover tooltip's place: beside the pointer, clear of the Controls' lines.
#include "workspace/HoverTooltip.h"

#include <imgui.h>

#include "navigation/ViewFit.h"

void ShowHoverTooltip(const PanelLayout& layout, const std::string& text)
{
    const ImGuiStyle& style = ImGui::GetStyle();
    const ImVec2 textSize = ImGui::CalcTextSize(text.c_str());
    // The size has to be known before the tooltip is drawn, since its corner depends on it: the
    // text plus the window padding on both sides, so 100 px of text with 8 px of padding gives
    // 116.
    const Navigation::Point size{textSize.x + 2.0f * style.WindowPadding.x, textSize.y + 2.0f * style.WindowPadding.y};
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const Navigation::Box window{{viewport->Pos.x, viewport->Pos.y},
                                 {viewport->Pos.x + viewport->Size.x, viewport->Pos.y + viewport->Size.y}};
    const ImVec2 mouse = ImGui::GetIO().MousePos;
    const Navigation::Point corner =
        Navigation::TooltipCorner({mouse.x, mouse.y}, size, window, layout.Top(Panel::Controls));
    // Has to come before BeginTooltip, as it applies to the next window begun; it replaces Dear
    // ImGui's own placement at the pointer.
    ImGui::SetNextWindowPos(ImVec2(corner.x, corner.y));
    ImGui::BeginTooltip();
    ImGui::TextUnformatted(text.c_str());
    ImGui::EndTooltip();
}
