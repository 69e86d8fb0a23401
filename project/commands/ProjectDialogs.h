// The four modal file dialogs through which New, Open, Save-as and a moved project's script obtain
// a path: what each asks for, and how its answer is read.
#pragma once

#include <optional>
#include <string>

#include "video/SourceScript.h"

namespace Project {

struct ProjectDialog {
    const char* key;
    const char* title;
    std::string extension; // one, or a list such as ".vpy;.mkv"
};

// A new project starts from a script or from a video file, which gets a script written for it.
inline const ProjectDialog kNewProjectDialog{"NewProjectDialog", "Choose script or video file",
                                             ".vpy;" + Video::VideoFileExtensionList()};
inline const ProjectDialog kOpenProjectDialog{"OpenProjectDialog", "Choose project file", ".ivtc"};
inline const ProjectDialog kSaveProjectAsDialog{"SaveProjectAsDialog", "Choose project file", ".ivtc"};
// Opening a project whose script has moved without it.
inline const ProjectDialog kLocateScriptDialog{"LocateScriptDialog", "Locate script...", ".vpy"};

// Draws the dialog; in the frame the user confirms it, gives the chosen path. A dialog the user has
// just left is closed before its command runs, so that a failing command cannot keep it open.
std::optional<std::string> DisplayProjectDialog(const ProjectDialog& dialog);

} // namespace Project
