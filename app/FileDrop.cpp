// Files dropped on the window, and the one its command line names.
#include "app/FileDrop.h"

#include <exception>

#include "app/Globals.h"
#include "diagnostics/Diagnostics.h"
#include "shell/Walnut/Application.h"

void OpenGivenFile(ExampleLayer& workspace, const std::string& path)
{
    switch (DropActionFor(path)) {
    case DropAction::NewProject:
        workspace.RunWhenSaved([&workspace, path] { workspace.NewProject(path); });
        break;
    case DropAction::OpenProject:
        workspace.RunWhenSaved([&workspace, path] { workspace.OpenProject(path); });
        break;
    case DropAction::None:
        break;
    }
}

void OnFileDrop(GLFWwindow*, int count, const char** paths)
{
    if (count < 1 || !g_Workspace)
        return;
    // The loop draws only when something changed: the new project must be shown.
    Walnut::Application::RequestRedraw();
    // The window system calls this from C, which no exception may cross; the commands report their
    // own failures, so what arrives here is a lack of memory outside them.
    try {
        OpenGivenFile(*g_Workspace, paths[0]);
    } catch (const std::exception& error) {
        Diagnostics::Printf("Could not use the dropped file %s: %s\n", paths[0], error.what());
    }
}
