// The project commands at the top of the frame loop: New, the answers of the file dialogs, and the
// project's shortcuts.
#include "project/commands/ProjectCommands.h"

#include <optional>

#include "diagnostics/Diagnostics.h"
#include "filedialog/FileDialog.h"
#include "project/ProjectDocument.h"
#include "project/Utf8.h"
#include "project/commands/ProjectDialogs.h"
#include "project/commands/VideoFileScript.h"
#include "video/SourceScript.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace Project {

void SaveOrChooseFile(ExampleLayer& workspace)
{
    if (workspace.m_ProjectPath.empty())
        workspace.ShowSaveProjectAsDialog();
    else
        workspace.SaveProject();
}

} // namespace Project

std::optional<std::string> ExampleLayer::ScriptForVideoFile(const std::string& videoPath)
{
    return Project::ScriptForVideoFile(*m_VSAPI, videoPath);
}

void ExampleLayer::NewProject(const std::string& scriptPath)
{
    if (Video::IsVideoFile(scriptPath)) {
        if (const std::optional<std::string> script = ScriptForVideoFile(scriptPath))
            NewProject(*script);
        return;
    }
    Diagnostics::Command command;
    // The document stores the path as JSON text, which must be UTF-8: a project made from any other
    // path could never be saved, nor its output built. Such a script is refused before anything
    // changes.
    if (!Project::IsValidUtf8(scriptPath)) {
        Diagnostics::Printf("The script's path is not valid UTF-8: %s\n", Project::EscapeInvalidUtf8(scriptPath).c_str());
        return;
    }
    // The project at hand is left (the save prompt has asked before): its journal goes with it.
    RemoveJournal();
    m_JournalFailed = false;
    m_History.Clear();
    // The new project has no file until it is saved with Save-as.
    m_ProjectPath.clear();
    m_ScriptPath = scriptPath;
    Project::ReleaseDocument(m_Project);
    m_Project = Project::CreateDocument(scriptPath);
    DocumentReplaced();
    LoadScript(scriptPath, false);

    int fieldCount = 0;
    if (m_FieldNode) {
        fieldCount = m_VSAPI->getVideoInfo(m_FieldNode)->numFrames;
    } else {
        // The load has said what went wrong; the status line shows only the last message, so this
        // one repeats it next to its consequence.
        Diagnostics::Printf("The new project for %s has no fields to show: %s\n", scriptPath.c_str(),
                            Diagnostics::LastMessage().c_str());
    }
    Project::AppendDefaultCadence(m_Project, 0, fieldCount);
    RebuildOutput();
    m_ActiveCycle = 0;
    if (m_FieldNode)
        command.Succeeded("New project for %s: %d fields, %d cycles\n", scriptPath.c_str(), fieldCount,
                          (fieldCount + Schema::kFieldsPerCycle - 1) / Schema::kFieldsPerCycle);
    OfferRecovery();
}

bool ExampleLayer::HandleProjectDialogs()
{
    if (const std::optional<std::string> scriptPath = Project::DisplayProjectDialog(Project::kNewProjectDialog))
        NewProject(*scriptPath);
    if (const std::optional<std::string> projectPath = Project::DisplayProjectDialog(Project::kOpenProjectDialog))
        OpenProject(*projectPath);
    if (const std::optional<std::string> projectPath = Project::DisplayProjectDialog(Project::kSaveProjectAsDialog))
        SaveProjectAs(*projectPath);
    if (const std::optional<std::string> scriptPath = Project::DisplayProjectDialog(Project::kLocateScriptDialog))
        OpenProjectWithScript(*scriptPath);
    const bool shown = FileDialog::Instance().IsOpened();
    if (m_PendingOpen && !shown) {
        Diagnostics::Printf("Opening project %s stopped: no script was chosen\n", m_PendingOpen->projectPath.c_str());
        m_PendingOpen.reset();
    }
    // What a save prompt left for after Save-as is dropped with a Save-as the user cancelled.
    if (!shown && !m_Prompt)
        m_AfterSaveAs = nullptr;
    return shown;
}

void ExampleLayer::HandleProjectShortcuts()
{
    if (KeyTable::Pressed(KeyTable::Command::SaveProject))
        Project::SaveOrChooseFile(*this);
    if (KeyTable::Pressed(KeyTable::Command::OpenProject))
        RunWhenSaved([this] { ShowOpenProjectDialog(); });
    if (KeyTable::Pressed(KeyTable::Command::NewProject))
        RunWhenSaved([this] { ShowNewProjectDialog(); });
}
