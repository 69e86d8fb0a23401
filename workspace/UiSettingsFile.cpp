// Reading the UI context's settings file safely; see UiSettingsFile.h.
#include "workspace/UiSettingsFile.h"

#include <exception>
#include <filesystem>
#include <stdexcept>
#include <string>
#include <system_error>

#include <imgui.h>

#include "diagnostics/Diagnostics.h"
#include "project/FileAccess.h"

namespace Workspace {

void LoadUiSettingsFile()
{
    ImGuiIO& io = ImGui::GetIO();
    if (!io.IniFilename)
        return;
    const std::string path = io.IniFilename;
    std::error_code error;
    if (!std::filesystem::exists(std::filesystem::symlink_status(path, error)))
        return; // the first run: the context writes the file when it ends
    try {
        const std::string text = Project::ReadFileBytes(path, kUiSettingsLimit);
        if (text.size() > kUiSettingsLimit)
            throw std::runtime_error("it is larger than 1 MiB");
        ImGui::LoadIniSettingsFromMemory(text.data(), text.size());
    } catch (const std::exception& failure) {
        // Nor written at the end: writing would open the same FIFO, or replace what is no file of ours.
        io.IniFilename = nullptr;
        Diagnostics::Printf("The window's layout file %s is not used, nor written: %s. Remove it to keep the "
                            "layout again\n",
                            path.c_str(), failure.what());
    }
}

} // namespace Workspace
