// The host window of one frame: the window that fills the viewport, its menu bar and the layers
// inside.
#include "shell/HostWindow.h"

#include <imgui.h>

namespace Walnut {

namespace {

// With docking the panels would dock into the host window below its menu bar. Without it they are
// free windows placed from the viewport's work area, and in front of the host window; so for the rest
// of the frame the work area starts below the menu bar, and a panel placed on first use leaves the
// menu reachable. The library recomputes the work area at the next frame's start.
void ExcludeMenuBarFromWorkArea(ImGuiViewport& viewport)
{
    const float contentTop = ImGui::GetCursorScreenPos().y;
    if (contentTop <= viewport.WorkPos.y)
        return;
    viewport.WorkSize.y -= contentTop - viewport.WorkPos.y;
    viewport.WorkPos.y = contentTop;
}

} // namespace

void DrawHostWindow(const std::function<void()>& menuBarHandler, const std::vector<std::shared_ptr<Layer>>& layers)
{
    // Dear ImGui 1.86 has no docking: the host window keeps its flags without the docking ones and
    // the panels are ordinary windows above it.
    ImGuiWindowFlags flags = ImGuiWindowFlags_NoTitleBar | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoResize |
                             ImGuiWindowFlags_NoMove | ImGuiWindowFlags_NoBringToFrontOnFocus |
                             ImGuiWindowFlags_NoNavFocus;
    if (menuBarHandler)
        flags |= ImGuiWindowFlags_MenuBar;

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->WorkPos);
    ImGui::SetNextWindowSize(viewport->WorkSize);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowRounding, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowBorderSize, 0.0f);
    ImGui::PushStyleVar(ImGuiStyleVar_WindowPadding, ImVec2(0.0f, 0.0f));
    ImGui::Begin("DockSpace Demo", nullptr, flags);
    ImGui::PopStyleVar(3);

    if (menuBarHandler && ImGui::BeginMenuBar()) {
        menuBarHandler();
        ImGui::EndMenuBar();
    }
    ExcludeMenuBarFromWorkArea(*ImGui::GetMainViewport());

    for (const std::shared_ptr<Layer>& layer : layers)
        layer->RenderUI();

    ImGui::End();
}

} // namespace Walnut
