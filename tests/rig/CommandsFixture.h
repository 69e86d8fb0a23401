// What the tests of the file dialog and the project commands share: the questions they ask of a frame
// of the rig (which dialog is shown, is a panel drawn).
#pragma once

#include <string>

#include <imgui_internal.h>

#include "filedialog/FileDialog.h"

namespace CommandsTest {

// True when the window of that name was drawn in the last frame.
inline bool WindowDrawn(const std::string& name)
{
    const ImGuiWindow* window = ImGui::FindWindowByName(name.c_str());
    return window && window->Active;
}

// The dialog's window as the file dialog names it: its title, and its key after "##".
inline std::string DialogWindowName(const std::string& title, const std::string& key)
{
    return title + "##" + key;
}

} // namespace CommandsTest
