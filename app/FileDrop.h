// Files dropped on the application window: a script or a video file starts a new project, a project
// file opens.
#pragma once

#include <string_view>

struct GLFWwindow;

enum class DropAction { None, NewProject, OpenProject };

// Decided by the text from the last "." of the whole path, compared case-sensitively: ".vpy" or
// ".ivtc". A dot in a folder name therefore counts when the file name has none. A video file
// (Video::IsVideoFile: its name's extension, in any case) starts a new project too.
DropAction DropActionFor(std::string_view path);

// The window system's drop callback. Only the first path is used; it acts on g_Workspace at once,
// without a dialog, also while a dialog is shown.
void OnFileDrop(GLFWwindow* window, int count, const char** paths);
