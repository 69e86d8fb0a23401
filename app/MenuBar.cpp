// The host window's File, Edit and Analysis menus.
#include "app/MenuBar.h"

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include <imgui.h>

#include "project/RecentProjects.h"

#include "project/commands/ProjectCommands.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

namespace {

// The last projects, a missing file greyed; choosing one that fails to open says why and drops it.
void DrawRecentProjectsMenu(ExampleLayer& workspace)
{
    // BeginMenu returns true only while the submenu is open, and EndMenu may be called only after
    // it did, so a closed menu has to leave here.
    if (!ImGui::BeginMenu("Open recent"))
        return;
    // Read when the menu opens, not on every frame it stays open.
    static std::vector<std::string> s_Recent;
    // The current window is now the submenu's own popup, so this holds on the first frame of each
    // opening; the static list then serves the frames after it.
    if (ImGui::IsWindowAppearing())
        s_Recent = Project::ReadRecentProjects(Project::RecentProjectsPath());
    const std::vector<std::string>& recent = s_Recent;
    if (recent.empty())
        ImGui::MenuItem("(none)", nullptr, false, false);
    for (const std::string& path : recent) {
        // With an error code the check does not throw; a path that cannot be examined counts as
        // missing.
        std::error_code error;
        const bool missing = !std::filesystem::exists(path, error);
        if (missing)
            ImGui::PushStyleColor(ImGuiCol_Text, ImGui::GetStyleColorVec4(ImGuiCol_TextDisabled));
        // A missing file is greyed by colour alone: the item stays enabled, so it can still be
        // chosen.
        const bool chosen = ImGui::MenuItem(path.c_str());
        if (missing)
            ImGui::PopStyleColor();
        // The callback holds its own copy of the path, so it does not depend on the list, which
        // the next opening replaces. The workspace is held by reference and must outlive the
        // callback.
        if (chosen)
            workspace.RunWhenSaved([&workspace, path] { workspace.OpenProject(path); });
    }
    ImGui::EndMenu();
}

} // namespace

void DrawFileMenu(ExampleLayer& workspace, const std::function<void()>& requestClose)
{
    if (!ImGui::BeginMenu("File"))
        return;
    if (ImGui::MenuItem("New project...", "Ctrl+N"))
        workspace.RunWhenSaved([&workspace] { workspace.ShowNewProjectDialog(); });
    if (ImGui::MenuItem("Open project...", "Ctrl+O"))
        workspace.RunWhenSaved([&workspace] { workspace.ShowOpenProjectDialog(); });
    DrawRecentProjectsMenu(workspace);
    if (ImGui::MenuItem("Reload script", "F5, Ctrl+R", false, !workspace.m_ScriptPath.empty()))
        workspace.ReloadScript();
    // Like Ctrl+S, a project without a file yet asks for one rather than doing nothing.
    if (ImGui::MenuItem("Save project", "Ctrl+S"))
        Project::SaveOrChooseFile(workspace);
    if (ImGui::MenuItem("Save project as..."))
        workspace.ShowSaveProjectAsDialog();
    if (ImGui::MenuItem("Export encode script...", nullptr, false, workspace.m_FieldNode != nullptr))
        workspace.ExportEncodeScript();
    // The close request is handed over rather than called here, so that the question about unsaved
    // edits comes first.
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
    // The joined label is a temporary string that lives until the whole condition is evaluated,
    // long enough for MenuItem to read it. An edit named "bench edit" shows as "Undo bench edit";
    // with a null step the plain word stands, greyed.
    if (ImGui::MenuItem(undo ? ("Undo " + undo->name).c_str() : "Undo", "Ctrl+Z", false, undo != nullptr))
        workspace.Undo();
    if (ImGui::MenuItem(redo ? ("Redo " + redo->name).c_str() : "Redo", "Ctrl+Y", false, redo != nullptr))
        workspace.Redo();
    ImGui::EndMenu();
}

void DrawAnalysisMenu(ExampleLayer& workspace)
{
    if (!ImGui::BeginMenu("Analysis"))
        return;
    // The session is tested before its state is read, since there may be none. This one value
    // greys either the start or the cancel item, so the two are never enabled together.
    const bool running = workspace.m_Analysis && workspace.m_Analysis->state.State() == AnalysisState::Measuring;
    if (ImGui::MenuItem("Analyse clip", "Ctrl+Shift+A", false, !running && workspace.m_Script != nullptr))
        workspace.StartAnalysis();
    if (ImGui::MenuItem("Cancel analysis", nullptr, false, running))
        workspace.CancelAnalysis();
    // Without a current analysis the four suggestion items below are all greyed.
    const bool ready = workspace.CurrentAnalysis() != nullptr;
    if (ImGui::MenuItem("Take the suggestion for this cycle", "G", false, ready))
        workspace.TakeSuggestion(workspace.m_ActiveCycle);
    // The active cycle is what tells the workspace which scene is meant.
    if (ImGui::MenuItem("Take the suggestions for this scene", "Shift+G", false, ready))
        workspace.TakeSceneSuggestions(workspace.m_ActiveCycle);
    if (ImGui::MenuItem("Apply suggestions to every unedited cycle", nullptr, false, ready))
        workspace.ApplySuggestionsToUneditedCycles();
    if (ImGui::MenuItem("Accept the suggested scene changes", nullptr, false, ready))
        workspace.AcceptSuggestedSceneChanges();
    ImGui::EndMenu();
}
