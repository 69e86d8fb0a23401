#include "app/FileDrop.h"

#include "app/Globals.h"
#include "shell/Walnut/Application.h"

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
    return DropAction::None;
}

void OnFileDrop(GLFWwindow*, int count, const char** paths)
{
    if (count < 1 || !g_Workspace)
        return;
    // The loop draws only when something changed: the new project must be shown.
    Walnut::Application::RequestRedraw();
    const char* path = paths[0];
    switch (DropActionFor(path)) {
    case DropAction::NewProject:
        g_Workspace->NewProject(path);
        break;
    case DropAction::OpenProject:
        g_Workspace->OpenProject(path);
        break;
    case DropAction::None:
        break;
    }
}
