#include "app/MenuBar.h"

#include <imgui.h>

#include "project/commands/ProjectCommands.h"
#include "workspace/ExampleLayer.h"

void DrawFileMenu(ExampleLayer& workspace, const std::function<void()>& requestClose)
{
    if (!ImGui::BeginMenu("File"))
        return;
    if (ImGui::MenuItem("New project...", "Ctrl+N"))
        workspace.RunWhenSaved([&workspace] { workspace.ShowNewProjectDialog(); });
    if (ImGui::MenuItem("Open project...", "Ctrl+O"))
        workspace.RunWhenSaved([&workspace] { workspace.ShowOpenProjectDialog(); });
    // Like Ctrl+S, a project without a file yet asks for one rather than doing nothing.
    if (ImGui::MenuItem("Save project", "Ctrl+S"))
        Project::SaveOrChooseFile(workspace);
    if (ImGui::MenuItem("Save project as..."))
        workspace.ShowSaveProjectAsDialog();
    if (ImGui::MenuItem("Exit"))
        workspace.CloseWhenSaved(requestClose);
    ImGui::EndMenu();
}

void DrawEditMenu(ExampleLayer& workspace)
{
    if (!ImGui::BeginMenu("Edit"))
        return;
    const Project::EditStep* undo = workspace.m_History.NextUndo();
    const Project::EditStep* redo = workspace.m_History.NextRedo();
    if (ImGui::MenuItem(undo ? ("Undo " + undo->name).c_str() : "Undo", "Ctrl+Z", false, undo != nullptr))
        workspace.Undo();
    if (ImGui::MenuItem(redo ? ("Redo " + redo->name).c_str() : "Redo", "Ctrl+Y", false, redo != nullptr))
        workspace.Redo();
    ImGui::EndMenu();
}
