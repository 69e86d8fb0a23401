// What the tests of the file dialog and the project commands share: a scratch folder, and the rig
// with the questions they ask of a frame (which dialog is shown, is a panel drawn).
#pragma once

#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "filedialog/FileDialog.h"

namespace CommandsTest {

// A new empty folder for one test, removed with everything in it afterwards.
class ScratchFolder {
public:
    ScratchFolder()
    {
        const ::testing::TestInfo* test = ::testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(test->test_suite_name()) + "_" + test->name();
        for (char& c : name)
            if (c == '/')
                c = '_';
        m_Path = std::filesystem::absolute(std::filesystem::path(::testing::TempDir()) / name).lexically_normal();
        std::filesystem::remove_all(m_Path);
        std::filesystem::create_directories(m_Path);
    }
    ~ScratchFolder() { std::filesystem::remove_all(m_Path); }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string Path() const { return m_Path.string(); }
    std::string Path(const std::string& relative) const { return (m_Path / relative).string(); }

    void AddFile(const std::string& relative, const std::string& content = "") const
    {
        std::filesystem::create_directories((m_Path / relative).parent_path());
        std::ofstream(m_Path / relative, std::ios::binary) << content;
    }
    void AddFolder(const std::string& relative) const { std::filesystem::create_directories(m_Path / relative); }

private:
    std::filesystem::path m_Path;
};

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
