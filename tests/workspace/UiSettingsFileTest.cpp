// The UI context's settings file read before the first frame: a FIFO of its name is neither waited
// on nor written, a file too large is not read, and a settings file is read into the context.
#include <string>

#include <sys/stat.h>

#include <gtest/gtest.h>
#include <imgui_internal.h>

#include "diagnostics/Diagnostics.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "workspace/UiSettingsFile.h"

namespace {

class UiSettingsFileTest : public ::testing::Test {
protected:
    // The file the context would read, named for this test (the rig's context has none).
    void UseFile(const std::string& path)
    {
        m_Path = path;
        ImGui::GetIO().IniFilename = m_Path.c_str();
    }

    // The context writes its file when it ends: none of this test's.
    void TearDown() override { ImGui::GetIO().IniFilename = nullptr; }

    TestRig::HeadlessRig rig;
    TestRig::ScratchFolder folder;

private:
    std::string m_Path;
};

TEST_F(UiSettingsFileTest, WhatIsNoSettingsFileIsNeitherReadNorWritten)
{
    const std::string fifo = folder.Path("imgui.ini");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0644), 0);
    folder.AddFile("large.ini", std::string(Workspace::kUiSettingsLimit + 1, '\n'));
    const std::pair<std::string, const char*> cases[] = {
        {fifo, "it is not a regular file"},
        {folder.Path("large.ini"), "it is larger than 1 MiB"},
    };
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        UseFile(path);
        Workspace::LoadUiSettingsFile(); // returns: a FIFO's open would wait here for a writer
        EXPECT_EQ(ImGui::GetIO().IniFilename, nullptr) << "nor written at the end";
        EXPECT_NE(Diagnostics::LastMessage().find(reason), std::string::npos) << Diagnostics::LastMessage();
        EXPECT_NE(Diagnostics::LastMessage().find(path), std::string::npos);
    }
}

TEST_F(UiSettingsFileTest, ASettingsFileIsReadAndAMissingOneLeftToBeWritten)
{
    UseFile(folder.Path("missing.ini"));
    Workspace::LoadUiSettingsFile();
    EXPECT_NE(ImGui::GetIO().IniFilename, nullptr) << "written at the end of the first run";

    folder.AddFile("imgui.ini", "[Window][Remembered]\nPos=12,34\nSize=100,50\n");
    UseFile(folder.Path("imgui.ini"));
    Workspace::LoadUiSettingsFile();
    EXPECT_NE(ImGui::GetIO().IniFilename, nullptr);
    const ImGuiWindowSettings* settings = ImGui::FindWindowSettings(ImHashStr("Remembered"));
    ASSERT_NE(settings, nullptr);
    EXPECT_EQ(settings->Pos.x, 12);
    EXPECT_EQ(settings->Pos.y, 34);
}

} // namespace
