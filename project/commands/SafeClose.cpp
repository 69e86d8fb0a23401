// The save prompt: nothing replaces or closes a modified project without the user saying whether
// its unsaved edits are saved first.
#include "workspace/ExampleLayer.h"

#include <filesystem>

namespace {

// What the save prompt asks: the project file by its name, or, for a project that has no file yet,
// the script it was made from, so that no one takes the script itself for what is saved.
std::string SavePromptText(const std::string& projectPath, const std::string& scriptPath)
{
    if (!projectPath.empty())
        return "Save changes to " + std::filesystem::path(projectPath).filename().string() + "?";
    return "Save the new project of " + std::filesystem::path(scriptPath).filename().string() +
           "? It has no project file yet: Save asks where to write one.";
}

} // namespace

void ExampleLayer::RunWhenSaved(std::function<void()> action)
{
    if (!IsModified()) {
        action();
        return;
    }
    const auto save = [this, action] {
        if (m_ProjectPath.empty()) {
            m_AfterSaveAs = action;
            ShowSaveProjectAsDialog();
        } else if (SaveProject()) {
            action();
        }
    };
    m_Prompt = Prompt{"Unsaved changes",
                      SavePromptText(m_ProjectPath, m_ScriptPath),
                      {{"Save", save}, {"Don't save", action}, {"Cancel", {}}},
                      0,
                      2};
}

void ExampleLayer::CloseWhenSaved(const std::function<void()>& close)
{
    // After "Don't save" the journal still exists; left there, it would offer the rejected edits
    // at the next opening. Cancel never gets here, so the journal survives it.
    RunWhenSaved([this, close] {
        RemoveJournal();
        close();
    });
}
