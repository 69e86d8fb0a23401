// Files dropped on the application window, or named on its command line: a script or a video file
// starts a new project, a project file opens.
#pragma once

#include <string>

#include "app/FileKinds.h"

struct GLFWwindow;
class ExampleLayer;

// Starts what the file's kind calls for (DropActionFor) on the workspace, after asking to save
// unsaved edits; a file of no known kind does nothing.
void OpenGivenFile(ExampleLayer& workspace, const std::string& path);

// The window system's drop callback. Only the first path is used; it acts on g_Workspace at once,
// without a dialog, also while a dialog is shown.
void OnFileDrop(GLFWwindow* window, int count, const char** paths);
