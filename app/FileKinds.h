// What a file given to the window (dropped on it, or named on the command line) starts: a script or
// a video file a new project, a project file an open.
#pragma once

#include <string_view>

enum class DropAction { None, NewProject, OpenProject };

// Decided by the text from the last "." of the whole path, compared case-sensitively: ".vpy" or
// ".ivtc". A dot in a folder name therefore counts when the file name has none. A video file
// (Video::IsVideoFile: its name's extension, in any case) starts a new project too.
DropAction DropActionFor(std::string_view path);
