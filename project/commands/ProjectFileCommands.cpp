// Opening and saving the project file from the workspace, Save-as included. Each reports a failure as
// one line on the standard error stream (kept for the status line too) and leaves the workspace as
// it was.
#include <exception>
#include <filesystem>
#include <system_error>
#include <utility>

#include "project/ProjectDocument.h"
#include "project/Journal.h"
#include "project/ProjectFile.h"
#include "diagnostics/Diagnostics.h"
#include "project/RecentProjects.h"
#include "project/ScriptLocation.h"
#include "workspace/ExampleLayer.h"

namespace {

// Opened and saved projects go to the top of File → Open recent; one that failed to open leaves it.
void UpdateRecentProjects(const std::string& path, bool opened)
{
    const std::string file = Project::RecentProjectsPath();
    if (file.empty())
        return;
    std::vector<std::string> list = Project::ReadRecentProjects(file);
    list = opened ? Project::WithRecent(std::move(list), path) : Project::WithoutRecent(std::move(list), path);
    try {
        Project::WriteRecentProjects(file, list);
    } catch (const std::exception& error) {
        Diagnostics::Printf("Could not keep the list of recent projects in %s: %s\n", file.c_str(), error.what());
    }
}

bool ScriptExists(const std::string& path)
{
    std::error_code error;
    return std::filesystem::exists(path, error) && !std::filesystem::is_directory(path, error);
}

} // namespace

void ExampleLayer::OpenProject(const std::string& path)
{
    Diagnostics::Command command;
    // One project, one window that edits it: two would each save over the other's edits and remove
    // the journal the other still writes.
    const std::string journal = Project::JournalPathBeside(path);
    if (journal != m_Journal.Path() && Project::JournalInUse(journal)) {
        Diagnostics::Printf("Could not open project %s: another Fieldloom window is editing it; go on there, or save "
                            "and close it there first\n",
                            path.c_str());
        return;
    }
    // Everything the file gives is gathered aside first: the path, the document, the cycle and the
    // script stay as they were when the file cannot be used, so a later save cannot write the old
    // project over the file that failed to open.
    Project::StoredProject stored;
    try {
        stored = Project::ReadStoredProject(path);
    } catch (const std::exception& error) {
        Diagnostics::Printf("Could not open project %s: %s\n", path.c_str(), error.what());
        UpdateRecentProjects(path, false);
        return;
    }
    const Project::ScriptSearch search = Project::FindProjectScript(stored.document, stored.scriptFile, path, ScriptExists);
    if (search.found.empty()) {
        std::string tried;
        for (const std::string& candidate : search.tried)
            tried += (tried.empty() ? "" : " nor at ") + candidate;
        Diagnostics::Printf("The script of project %s is not at %s: choose it in the file dialog (\"Locate "
                            "script...\") to go on opening the project\n",
                            path.c_str(), tried.c_str());
        m_PendingOpen = PendingOpen{path, std::move(stored)};
        ShowLocateScriptDialog();
        return;
    }
    if (search.found != stored.scriptFile) {
        Diagnostics::Printf("The script of project %s is not at %s any more; using %s, where it lies beside the "
                            "project as it did when saved\n",
                            path.c_str(), stored.scriptFile.c_str(), search.found.c_str());
        Project::SetScriptFile(stored.document, search.found);
        stored.scriptFile = search.found;
    }
    FinishOpening(path, std::move(stored), command);
}

void ExampleLayer::OpenProjectWithScript(const std::string& scriptPath)
{
    if (!m_PendingOpen)
        return;
    Diagnostics::Command command;
    PendingOpen pending = std::move(*m_PendingOpen);
    m_PendingOpen.reset();
    Project::SetScriptFile(pending.stored.document, scriptPath);
    pending.stored.scriptFile = scriptPath;
    FinishOpening(pending.projectPath, std::move(pending.stored), command);
}

void ExampleLayer::FinishOpening(const std::string& path, Project::StoredProject stored, Diagnostics::Command& command)
{
    // The project at hand is left (the save prompt has asked before): its journal goes with it.
    RemoveJournal();
    m_JournalFailed = false;
    m_History.Clear();
    m_ProjectPath = path;
    m_ScriptPath = stored.scriptFile;
    // The old document goes the way that claims no memory, however large it is.
    Project::ReleaseDocument(m_Project);
    m_Project = std::move(stored.document);
    // A newer layout is still read for the members this version knows; the others are kept as they are.
    if (Project::FormatVersionOf(m_Project) > Schema::kFormatVersion)
        Diagnostics::Printf("Project %s was written by a newer Fieldloom (format %lld); what this version does not "
                            "know of it is kept as it is\n",
                            path.c_str(), static_cast<long long>(Project::FormatVersionOf(m_Project)));
    DocumentReplaced();
    m_ActiveCycle = stored.activeCycle;

    // The output is built only once a clip that has grown since the project was made has entries
    // for all its fields, so the filter and the views see the same document.
    LoadScript(stored.scriptFile, false);
    // A cycle past the clip would show nothing and edit fields that do not exist. Without a clip
    // (the script failed to load) the cycle stays as stored, so that a save loses nothing.
    if (m_FieldCount > 0)
        m_ActiveCycle = Project::CycleWithinClip(m_ActiveCycle, m_FieldCount);
    const Project::CadenceFill fill = Project::FillMissingFields(m_Project, m_FieldCount);
    if (fill.actions > 0 || fill.notes > 0)
        Diagnostics::Printf("Project %s: the clip has %d fields; filled %d missing action codes and %d missing "
                            "notes with the default cadence\n",
                            path.c_str(), m_FieldCount, fill.actions, fill.notes);
    RebuildOutput();
    UpdateRecentProjects(path, true);
    // A script that failed to load has said so; that message stays on the status line.
    if (m_FieldNode)
        command.Succeeded("Opened %s at cycle %d\n", path.c_str(), m_ActiveCycle);
    OfferRecovery();
}

bool ExampleLayer::SaveProject()
{
    Diagnostics::Command command;
    if (m_ProjectPath.empty())
        return false;
    try {
        Project::RecordActiveCycle(m_Project, m_ActiveCycle);
        Project::RecordRelativeScriptPath(m_Project, m_ProjectPath);
        // Members written outside an edit.
        m_PlanInput.Forget();
        Project::WriteProjectFile(m_ProjectPath, m_Project);
    } catch (const std::exception& error) {
        Diagnostics::Printf("Could not save project %s: %s\n", m_ProjectPath.c_str(), error.what());
        return false;
    }
    m_History.MarkSaved();
    RemoveJournal();
    UpdateRecentProjects(m_ProjectPath, true);
    command.Succeeded("Saved %s\n", m_ProjectPath.c_str());
    return true;
}

void ExampleLayer::SaveProjectAs(const std::string& path)
{
    const auto save = [this, path] {
        const std::string previousPath = m_ProjectPath;
        m_ProjectPath = path;
        if (!SaveProject()) {
            m_ProjectPath = previousPath;
            m_AfterSaveAs = nullptr;
            return;
        }
        if (const std::function<void()> after = std::exchange(m_AfterSaveAs, nullptr))
            after();
    };
    std::error_code error;
    if (!std::filesystem::exists(path, error)) {
        save();
        return;
    }
    m_Prompt = Prompt{"Replace file",
                      "Replace " + std::filesystem::path(path).filename().string() + "?\n" + path +
                          " exists; saving replaces it.",
                      {{"Replace", save}, {"Cancel", [this] { m_AfterSaveAs = nullptr; }}},
                      0,
                      1};
}
