#include "app/FileDrop.h"

#include <exception>
#include <string>

#include "app/Globals.h"
#include "diagnostics/Diagnostics.h"
#include "shell/Walnut/Application.h"
#include "video/SourceScript.h"

DropAction DropActionFor(std::string_view path)
{
    const std::size_t dot = path.rfind('.');
    if (dot == std::string_view::npos)
        return DropAction::None;
    const std::string_view suffix = path.substr(dot);
    if (suffix == ".vpy")
        return DropAction::NewProject;
    if (suffix == ".ivtc")
        return DropAction::OpenProject;
    if (Video::IsVideoFile(std::string(path)))
        return DropAction::NewProject;
    return DropAction::None;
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
        const std::string path = paths[0];
        ExampleLayer& workspace = *g_Workspace;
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
    } catch (const std::exception& error) {
        Diagnostics::Printf("Could not use the dropped file %s: %s\n", paths[0], error.what());
    }
}
