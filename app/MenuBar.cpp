#include "app/MenuBar.h"

#include <imgui.h>

#include "project/commands/ProjectCommands.h"
#include "workspace/ExampleLayer.h"

void DrawFileMenu(ExampleLayer& workspace, const std::function<void()>& requestClose)
{
    if (!ImGui::BeginMenu("File"))
        return;
    if (ImGui::MenuItem("New project...", "Ctrl+N"))
        workspace.ShowNewProjectDialog();
    if (ImGui::MenuItem("Open project...", "Ctrl+O"))
        workspace.ShowOpenProjectDialog();
    // Like Ctrl+S, a project without a file yet asks for one rather than doing nothing.
    if (ImGui::MenuItem("Save project", "Ctrl+S"))
        Project::SaveOrChooseFile(workspace);
    if (ImGui::MenuItem("Save project as..."))
        workspace.ShowSaveProjectAsDialog();
    if (ImGui::MenuItem("Exit"))
        requestClose();
    ImGui::EndMenu();
}
