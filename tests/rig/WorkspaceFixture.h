// A workspace in the headless rig, for the tests of the commands that act on it.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include <gtest/gtest.h>

#include "filedialog/FileDialog.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "tests/rig/CommandsFixture.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "workspace/ExampleLayer.h"

namespace CommandsTest {

class WorkspaceFixture : public ::testing::Test {
protected:
    // The dialog is shared by the whole process; a test must not leave one open for the next.
    void TearDown() override { FileDialog::Instance().Close(); }

    void Frame(const std::function<void()>& menuBar = {}) { rig.RunFrame(layer, menuBar); }

    // The key of the project dialog drawn in the last frame; empty when none was.
    static std::string ShownDialog()
    {
        const std::pair<const char*, const char*> dialogs[] = {
            {"NewProjectDialog", "Choose script or video file"},
            {"OpenProjectDialog", "Choose project file"},
            {"SaveProjectAsDialog", "Choose project file"},
            {"LocateScriptDialog", "Locate script..."},
        };
        for (const auto& [key, title] : dialogs)
            if (WindowDrawn(DialogWindowName(title, key)))
                return key;
        return "";
    }

    // The document in a saved project file; null when there is no readable file.
    static nlohmann::json SavedDocument(const std::string& path)
    {
        try {
            return Project::ReadProjectFile(path);
        } catch (const std::exception& error) {
            ADD_FAILURE() << path << ": " << error.what();
            return nullptr;
        }
    }

    // A script of the project's own core (see minicore/) whose clip has that many frames, so twice as
    // many fields; a count the core refuses makes a script that gives no clip.
    static std::string WriteScript(const TestRig::ScratchFolder& folder, const std::string& name, int frames)
    {
        folder.AddFile(name, "clip width=64 height=48 frames=" + std::to_string(frames) + "\noutput\n");
        return folder.Path(name);
    }

    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
};

} // namespace CommandsTest
