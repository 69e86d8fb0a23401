// The save prompt: nothing replaces or closes a modified project without the user saying whether
// its unsaved edits are saved first.
#include "workspace/ExampleLayer.h"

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
                      "Save changes to " + DocumentName() + "?",
                      {{"Save", save}, {"Don't save", action}, {"Cancel", {}}},
                      0,
                      2};
}

void ExampleLayer::CloseWhenSaved(const std::function<void()>& close)
{
    RunWhenSaved([this, close] {
        RemoveJournal();
        close();
    });
}
