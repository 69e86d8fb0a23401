// The project commands and the three modal file dialogs through which New, Open and Save-as obtain
// a path.
#include "project/commands/ProjectCommands.h"

#include <cfloat>
#include <optional>

#include "filedialog/FileDialog.h"
#include "filedialog/PathNames.h"
#include "project/ProjectDocument.h"
#include "video/SourceScript.h"
#include "project/ProjectFile.h"
#include "project/Utf8.h"
#include "diagnostics/Diagnostics.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

struct ProjectDialog {
    const char* key;
    const char* title;
    std::string extension; // one, or a list such as ".vpy;.mkv"
};

// A new project starts from a script or from a video file, which gets a script written for it.
const ProjectDialog kNewProjectDialog{"NewProjectDialog", "Choose script or video file",
                                      ".vpy;" + Video::VideoFileExtensionList()};
const ProjectDialog kOpenProjectDialog{"OpenProjectDialog", "Choose project file", ".ivtc"};
const ProjectDialog kSaveProjectAsDialog{"SaveProjectAsDialog", "Choose project file", ".ivtc"};
// Opening a project whose script has moved without it.
const ProjectDialog kLocateScriptDialog{"LocateScriptDialog", "Locate script...", ".vpy"};

const ImVec2 kDialogMinSize(500.0f, 400.0f);
const ImVec2 kDialogMaxSize(FLT_MAX, FLT_MAX);

// Every dialog starts in the folder of the current project file, or in the working directory while
// the project has none.
void OpenProjectDialog(const ProjectDialog& dialog, const std::string& projectPath)
{
    FileDialog::Instance().OpenModal(dialog.key, dialog.title, dialog.extension,
                                     PathNames::SplitPathName(projectPath).directory);
}

// Draws the dialog; in the frame the user confirms it, gives the chosen path. A dialog the user has
// just left is closed before its command runs, so that a failing command cannot keep it open.
std::optional<std::string> DisplayProjectDialog(const ProjectDialog& dialog)
{
    FileDialog& fileDialog = FileDialog::Instance();
    if (!fileDialog.Display(dialog.key, ImGuiWindowFlags_NoCollapse, kDialogMinSize, kDialogMaxSize))
        return std::nullopt;
    std::optional<std::string> chosen;
    if (fileDialog.IsOk())
        chosen = fileDialog.FilePathName();
    fileDialog.Close();
    return chosen;
}

} // namespace

namespace Project {

void SaveOrChooseFile(ExampleLayer& workspace)
{
    if (workspace.m_ProjectPath.empty())
        workspace.ShowSaveProjectAsDialog();
    else
        workspace.SaveProject();
}

} // namespace Project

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

void ExampleLayer::ShowNewProjectDialog()
{
    OpenProjectDialog(kNewProjectDialog, m_ProjectPath);
}

void ExampleLayer::ShowOpenProjectDialog()
{
    OpenProjectDialog(kOpenProjectDialog, m_ProjectPath);
}

void ExampleLayer::ShowLocateScriptDialog()
{
    if (m_PendingOpen)
        OpenProjectDialog(kLocateScriptDialog, m_PendingOpen->projectPath);
}

void ExampleLayer::ShowSaveProjectAsDialog()
{
    // A project without a file yet is proposed "<script name>.ivtc" beside its script.
    if (m_ProjectPath.empty() && !m_ScriptPath.empty()) {
        const PathNames::PathParts script = PathNames::SplitPathName(m_ScriptPath);
        FileDialog::Instance().OpenModal(kSaveProjectAsDialog.key, kSaveProjectAsDialog.title,
                                         kSaveProjectAsDialog.extension, script.directory,
                                         PathNames::ReplaceExtension(script.fileName, kSaveProjectAsDialog.extension));
        return;
    }
    OpenProjectDialog(kSaveProjectAsDialog, m_ProjectPath);
}

bool ExampleLayer::HandleProjectDialogs()
{
    if (const std::optional<std::string> scriptPath = DisplayProjectDialog(kNewProjectDialog))
        NewProject(*scriptPath);
    if (const std::optional<std::string> projectPath = DisplayProjectDialog(kOpenProjectDialog))
        OpenProject(*projectPath);
    if (const std::optional<std::string> projectPath = DisplayProjectDialog(kSaveProjectAsDialog))
        SaveProjectAs(*projectPath);
    if (const std::optional<std::string> scriptPath = DisplayProjectDialog(kLocateScriptDialog))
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
    if (KeyTable::Pressed(KeyTable::Command::Undo))
        Undo();
    if (KeyTable::Pressed(KeyTable::Command::Redo))
        Redo();
}
