// Reloading the script (F5, Ctrl+R) on the project's core: the project, its undo history and the
// active cycle stay, a clip that changed length is said (the decisions for fields it lost stay in the
// document), and a script that fails keeps the last good clip on screen with the error in the log.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "diagnostics/Diagnostics.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/HeadlessRig.h"
#include "tests/rig/ScratchFolder.h"
#include "video/OutputBuild.h"
#include "video/ScriptReload.h"
#include "workspace/ExampleLayer.h"

namespace {

using Schema::kActionsKey;

class ScriptReloadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The core finds the IVTC filter where the build made it.
        setenv("MINICORE_PLUGIN_DIR", FIELDLOOM_PLUGIN_DIR, 1);
        WriteScript(30);
        layer->m_ScriptPath = script;
        layer->m_Project = Project::CreateDocument(script);
        layer->LoadScript(script, false);
        Project::FillMissingFields(layer->m_Project, layer->m_FieldCount);
        layer->RebuildOutput();
        ASSERT_EQ(layer->m_FieldCount, 60);
    }
    void TearDown() override { unsetenv("MINICORE_PLUGIN_DIR"); }

    void WriteScript(int frames, const std::string& extra = "")
    {
        std::ofstream(script) << "clip format=YUV420P8 width=64 height=16 frames=" << frames
                              << " field_order=tff\n" << extra << "output\n";
    }
    void Frame() { rig.RunFrame(layer); }
    // The output the reload asked for, built in the background, swapped in as the frame loop does.
    void TakeRebuiltOutput()
    {
        layer->m_OutputBuilder->WaitForNewest();
        layer->TakeRebuiltOutput();
    }
    // A reload, waited for and taken as the frame loop takes it, with its output: what the take says
    // (nothing when none was started).
    std::optional<bool> Reload()
    {
        if (!layer->ReloadScript())
            return std::nullopt;
        layer->m_Reloader->WaitForNewest();
        const std::optional<bool> taken = layer->TakeReloadedScript();
        TakeRebuiltOutput();
        return taken;
    }

    TestRig::HeadlessRig rig;
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
    TestRig::ScratchFolder folder;
    std::string script = folder.Path("film.vpy");
};

TEST_F(ScriptReloadTest, KeepsTheProjectHistoryAndCycleAndSaysAChangedLength)
{
    layer->m_ActiveCycle = 5;
    ASSERT_TRUE(layer->ApplyEdit("Field 52", 5, [](Project::DocumentEditor& editor) {
        Project::SetAction(editor, 52, 0);
    }));
    const struct {
        const char* what;
        int frames;
        int fieldCount;
        int cycle;
        size_t entries; // the document's action entries afterwards
        std::string said;
    } cases[] = {
        {"the same clip", 30, 60, 5, 60, "Reloaded " + script + ": 60 fields, as before"},
        {"a shorter clip", 20, 40, 4, 60,
         "Warning: reloaded " + script + ": the clip now has 40 fields (it had 60); the project keeps its decisions "
         "for fields 40\xE2\x80\x93" "59, which the clip no longer has, and a save writes them too"},
        {"a longer clip", 40, 80, 4, 80,
         "Reloaded " + script + ": the clip now has 80 fields (it had 40); filled 20 new fields with the default "
         "cadence"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript(c.frames);
        ASSERT_EQ(Reload(), true);
        EXPECT_EQ(layer->m_FieldCount, c.fieldCount);
        EXPECT_EQ(layer->m_ActiveCycle, c.cycle);
        EXPECT_EQ(layer->m_Project[kActionsKey].size(), c.entries);
        EXPECT_EQ(layer->m_Project[kActionsKey][52], 0) << "the edit stays";
        ASSERT_NE(layer->m_History.NextUndo(), nullptr) << "the undo history stays";
        EXPECT_EQ(layer->m_History.NextUndo()->name, "Field 52");
        EXPECT_NE(layer->m_OutputNode, nullptr);
        EXPECT_EQ(Diagnostics::LastMessage(), c.said);
    }
    layer->Undo();
    EXPECT_NE(layer->m_Project[kActionsKey][52], 0) << "and undoes as before";
}

TEST_F(ScriptReloadTest, AFailingScriptKeepsTheLastGoodClip)
{
    VSNode* const shown = layer->m_FieldNode;
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a Python error", "raise NameError: name 'clip' is not defined\n"},
        {"no output clip", "clip format=YUV420P8 width=64 height=16 frames=30\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::ofstream(script) << c.text;
        EXPECT_EQ(Reload(), false);
        EXPECT_EQ(layer->m_FieldNode, shown);
        EXPECT_EQ(layer->m_FieldCount, 60);
        EXPECT_NE(layer->m_OutputNode, nullptr);
        EXPECT_EQ(Diagnostics::LastMessage(), "The reload of " + script +
                                                  " failed (see the Messages log); the last clip that loaded stays on "
                                                  "screen");
    }
    const std::vector<Diagnostics::LogLine> log = Diagnostics::Log();
    bool tracebackLogged = false;
    for (const Diagnostics::LogLine& line : log)
        tracebackLogged = tracebackLogged || line.text.find("name 'clip' is not defined") != std::string::npos;
    EXPECT_TRUE(tracebackLogged);
}

// The script runs again on a worker: the last clip stays on screen, and the frames go on, until the
// frame loop takes the reloaded script; a load meanwhile drops the reload.
TEST_F(ScriptReloadTest, TheLastClipStaysUntilTheReloadedScriptIsTaken)
{
    VSNode* const shown = layer->m_FieldNode;
    WriteScript(40);
    ASSERT_TRUE(layer->ReloadScript());
    EXPECT_EQ(Diagnostics::LastMessage(), "Reloading " + script + "...");
    EXPECT_EQ(layer->m_FieldNode, shown);
    layer->m_Reloader->WaitForNewest();
    EXPECT_TRUE(layer->ReloadPending()) << "done, and not taken yet";
    EXPECT_EQ(layer->m_FieldNode, shown) << "nothing changes until it is taken";
    EXPECT_EQ(layer->m_FieldCount, 60);
    Frame();
    EXPECT_FALSE(layer->ReloadPending());
    EXPECT_EQ(layer->m_FieldCount, 80);
    EXPECT_TRUE(layer->OutputRebuildPending() || layer->m_OutputNode) << "the output is on its way";
    TakeRebuiltOutput();
    EXPECT_NE(layer->m_OutputNode, nullptr);

    WriteScript(20);
    ASSERT_TRUE(layer->ReloadScript());
    WriteScript(30);
    layer->LoadScript(script, true);
    EXPECT_FALSE(layer->ReloadPending()) << "the load dropped the reload of the script it replaced";
    EXPECT_EQ(layer->TakeReloadedScript(), std::nullopt);
    EXPECT_EQ(layer->m_FieldCount, 60);
}

TEST_F(ScriptReloadTest, F5AndCtrlRReloadAndRAloneRebuilds)
{
    const struct {
        const char* what;
        int key;
        bool ctrl;
        bool reloads;
    } cases[] = {
        {"F5", Key::F5, false, true},
        {"Ctrl+R", Key::R, true, true},
        {"R", Key::R, false, false},
    };
    int fieldsBefore = layer->m_FieldCount;
    int frames = 30;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        WriteScript(++frames);
        rig.SetModifiers(c.ctrl);
        rig.Press({c.key});
        Frame();
        rig.SetModifiers(false);
        layer->m_Reloader->WaitForNewest();
        Frame();
        EXPECT_EQ(layer->m_FieldCount, c.reloads ? 2 * frames : fieldsBefore);
        fieldsBefore = layer->m_FieldCount;
    }
}

} // namespace
