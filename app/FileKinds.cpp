// What a file given to the window starts, by its name.
#include "app/FileKinds.h"

#include <string>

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
