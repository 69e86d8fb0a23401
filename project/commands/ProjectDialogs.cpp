// Opening the project's modal file dialogs, each in the folder it should start in, and reading the
// path the user chose in one.
#include "project/commands/ProjectDialogs.h"

#include <cfloat>

#include "filedialog/FileDialog.h"
#include "filedialog/PathNames.h"
#include "workspace/ExampleLayer.h"

namespace {

const ImVec2 kDialogMinSize(500.0f, 400.0f);
const ImVec2 kDialogMaxSize(FLT_MAX, FLT_MAX);

// Every dialog starts in the folder of the current project file, else in the folder of the project's
// script (a project without a file yet), else in the working directory.
void OpenProjectDialog(const Project::ProjectDialog& dialog, const std::string& projectPath,
                       const std::string& scriptPath = {})
{
    FileDialog::Instance().OpenModal(dialog.key, dialog.title, dialog.extension,
                                     PathNames::SplitPathName(projectPath.empty() ? scriptPath : projectPath).directory);
}

} // namespace

namespace Project {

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

} // namespace Project

void ExampleLayer::ShowNewProjectDialog()
{
    OpenProjectDialog(Project::kNewProjectDialog, m_ProjectPath, m_ScriptPath);
}

void ExampleLayer::ShowOpenProjectDialog()
{
    OpenProjectDialog(Project::kOpenProjectDialog, m_ProjectPath, m_ScriptPath);
}

void ExampleLayer::ShowLocateScriptDialog()
{
    if (m_PendingOpen)
        OpenProjectDialog(Project::kLocateScriptDialog, m_PendingOpen->projectPath);
}

void ExampleLayer::ShowSaveProjectAsDialog()
{
    const Project::ProjectDialog& dialog = Project::kSaveProjectAsDialog;
    // A project without a file yet is proposed "<script name>.ivtc" beside its script.
    if (m_ProjectPath.empty() && !m_ScriptPath.empty()) {
        const PathNames::PathParts script = PathNames::SplitPathName(m_ScriptPath);
        FileDialog::Instance().OpenModal(dialog.key, dialog.title, dialog.extension, script.directory,
                                         PathNames::ReplaceExtension(script.fileName, dialog.extension));
        return;
    }
    OpenProjectDialog(dialog, m_ProjectPath);
}
