// The project dialogs in the workspace's frame, the Ctrl shortcuts, and NewProject.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "filedialog/FileDialog.h"
#include "diagnostics/Diagnostics.h"
#include "project/FieldOrder.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/CommandsFixture.h"
#include "tests/rig/ScratchFolder.h"
#include "tests/rig/WorkspaceFixture.h"

using namespace Schema;

namespace CommandsTest {
namespace {

using nlohmann::json;

// Adds nothing to the fixture; it gives these tests a suite name of their own.
class ProjectCommandsTest : public WorkspaceFixture {};

struct StartCase {
    const char* projectPath;
    const char* directory; // empty: the working directory
};

TEST_F(ProjectCommandsTest, EveryDialogStartsInTheProjectFilesFolderWithAnEmptyName)
{
    const std::string workingDirectory = std::filesystem::current_path().string();
    // Backslashes count as separators wherever they stand, even mixed with slashes, and the
    // expected folder is spelled with slashes alone.
    const StartCase cases[] = {
        {"", ""},
        {"a.ivtc", ""},
        {"dir/sub/a.ivtc", "dir/sub"},
        {"dir\\sub\\a.ivtc", "dir/sub"},
        {"/srv/films\\b/a.ivtc", "/srv/films/b"},
    };
    // Pointers to members let the same checks run over all three dialogs.
    const std::vector<void (ExampleLayer::*)()> openers = {
        &ExampleLayer::ShowNewProjectDialog, &ExampleLayer::ShowOpenProjectDialog,
        &ExampleLayer::ShowSaveProjectAsDialog};
    FileDialog& dialog = FileDialog::Instance();
    for (const StartCase& c : cases) {
        for (const auto open : openers) {
            // Only the project's path is set, no script path, so Save-as has no name to propose
            // and its field is empty like the others'.
            layer->m_ProjectPath = c.projectPath;
            (layer.get()->*open)();
            EXPECT_EQ(dialog.Directory(), *c.directory ? c.directory : workingDirectory) << c.projectPath;
            EXPECT_EQ(dialog.PathFieldText(), "") << c.projectPath;
            // Closed before the next round, so that each opener has to set the folder itself.
            dialog.Close();
        }
    }
}

// A project without a file yet: New and Open start in its script's folder (Save-as proposes the
// project beside the script).
TEST_F(ProjectCommandsTest, ADialogOfAProjectWithoutAFileStartsInItsScriptsFolder)
{
    layer->m_ProjectPath.clear();
    layer->m_ScriptPath = "/srv/films/b/film.vpy";
    FileDialog& dialog = FileDialog::Instance();
    for (const auto open : {&ExampleLayer::ShowNewProjectDialog, &ExampleLayer::ShowOpenProjectDialog,
                            &ExampleLayer::ShowSaveProjectAsDialog}) {
        (layer.get()->*open)();
        EXPECT_EQ(dialog.Directory(), "/srv/films/b");
        dialog.Close();
    }
    // The script path from above stays set, so both folders are on offer and the order of
    // preference shows.
    layer->m_ProjectPath = "/srv/projects/a.ivtc";
    layer->ShowOpenProjectDialog();
    EXPECT_EQ(dialog.Directory(), "/srv/projects") << "the project file's folder comes first";
    dialog.Close();
}

TEST_F(ProjectCommandsTest, WhileADialogIsShownTheFrameStopsAndEscapeBringsThePanelsBack)
{
    // 100 fields make ten cycles, so cycle 3 has neighbours on both sides and a key that moved it
    // would show.
    layer->m_FieldCount = 100;
    layer->m_ActiveCycle = 3;
    Frame();
    ASSERT_TRUE(WindowDrawn("Fields"));

    layer->ShowOpenProjectDialog();
    // Set after the dialog opens, as work that has to wait: a frame that stops at the dialog may
    // neither do it nor clear the flag.
    layer->m_NeedsRefresh = true;
    Frame();
    EXPECT_EQ(ShownDialog(), "OpenProjectDialog");
    for (const char* panel : {"Fields", "Output", "Controls"})
        EXPECT_FALSE(WindowDrawn(panel)) << panel;

    // First plain keys that the panels could take, then Ctrl+N, which must not put another dialog
    // in place of the open one.
    rig.Press({Key::RightArrow, Key::J});
    Frame();
    rig.SetModifiers(true);
    rig.Press({Key::N});
    Frame();
    rig.SetModifiers(false);
    EXPECT_EQ(layer->m_ActiveCycle, 3);
    EXPECT_TRUE(layer->m_NeedsRefresh);
    EXPECT_EQ(ShownDialog(), "OpenProjectDialog");

    // One frame is enough: the same frame that takes the Escape closes the dialog and goes on to
    // draw the panels.
    rig.Press({Key::Escape});
    Frame();
    EXPECT_FALSE(FileDialog::Instance().IsOpened());
    for (const char* panel : {"Fields", "Output", "Controls"})
        EXPECT_TRUE(WindowDrawn(panel)) << panel;
    EXPECT_FALSE(layer->m_NeedsRefresh); // served and cleared by the completed frame
    EXPECT_EQ(layer->m_ProjectPath, "");
}

struct ShortcutCase {
    const char* name;
    bool ctrl;
    bool shift;
    int key;
    const char* dialog; // the key of the dialog it opens; empty: none
};

// WithParamInterface adds only the parameter. TestWithParam would bring in a second
// ::testing::Test base beside the one the workspace fixture already has.
class ShortcutTest : public WorkspaceFixture, public ::testing::WithParamInterface<ShortcutCase> {};

TEST_P(ShortcutTest, OpensItsDialogOnlyWithCtrl)
{
    const ShortcutCase& c = GetParam();
    Frame();
    rig.SetModifiers(c.ctrl, c.shift);
    rig.Press({c.key});
    Frame();
    // The keys are let go before the second frame, so what is shown then comes from the one press.
    rig.SetModifiers(false);
    Frame();
    EXPECT_EQ(ShownDialog(), c.dialog);
}

// The workspace has no project file in these cases, which is why Ctrl+S ends in the Save-as
// dialog; with a file it saves without asking, as the next test shows.
INSTANTIATE_TEST_SUITE_P(
    Keys, ShortcutTest,
    ::testing::Values(ShortcutCase{"CtrlSWithoutAFileAsksForOne", true, false, Key::S, "SaveProjectAsDialog"},
                      ShortcutCase{"CtrlO", true, false, Key::O, "OpenProjectDialog"},
                      ShortcutCase{"CtrlN", true, false, Key::N, "NewProjectDialog"},
                      ShortcutCase{"CtrlShiftNIsCtrlN", true, true, Key::N, "NewProjectDialog"},
                      ShortcutCase{"SAlone", false, false, Key::S, ""},
                      ShortcutCase{"OAlone", false, false, Key::O, ""},
                      ShortcutCase{"ShiftNAlone", false, true, Key::N, ""}),
    [](const ::testing::TestParamInfo<ShortcutCase>& param) { return std::string(param.param.name); });

TEST_F(ProjectCommandsTest, CtrlSWithAFileSavesAtOnce)
{
    const TestRig::ScratchFolder folder;
    layer->m_Project = Project::CreateDocument("clip.vpy");
    // The file does not exist yet, so reading it back below proves that this save wrote it.
    layer->m_ProjectPath = folder.Path("p.ivtc");
    Frame();
    rig.SetModifiers(true);
    rig.Press({Key::S});
    Frame();
    rig.SetModifiers(false);
    Frame();
    EXPECT_EQ(ShownDialog(), "");
    EXPECT_EQ(SavedDocument(folder.Path("p.ivtc"))[kGarbageKey][kScriptFileKey], "clip.vpy");
}

TEST_F(ProjectCommandsTest, SaveAsProposesTheScriptsNameBesideItAndTypingReplacesIt)
{
    const TestRig::ScratchFolder folder;
    // A new project has no file of its own, so the Ctrl+S below has to ask for one.
    layer->NewProject(WriteScript(folder, "films/clip.vpy", 10));
    rig.SetModifiers(true);
    rig.Press({Key::S});
    Frame();
    rig.SetModifiers(false);
    Frame();
    Frame();
    ASSERT_EQ(ShownDialog(), "SaveProjectAsDialog");
    EXPECT_EQ(FileDialog::Instance().Directory(), folder.Path("films"));
    EXPECT_EQ(FileDialog::Instance().PathFieldText(), "clip.ivtc");
    // The proposed name is replaced as a whole: "take" neither follows nor precedes "clip.ivtc",
    // and the missing extension is added, giving take.ivtc.
    rig.TypeText("take");
    Frame();
    rig.Press({Key::Enter});
    Frame();
    Frame();
    EXPECT_EQ(layer->m_ProjectPath, folder.Path("films/take.ivtc"));
    EXPECT_FALSE(layer->IsModified());
    EXPECT_EQ(layer->WindowTitle(), "Fieldloom \u2014 take.ivtc");
}

TEST_F(ProjectCommandsTest, SaveAsOntoAnExistingFileAsksFirst)
{
    // Escape keeps the old file and the project's path; Enter (Replace) saves over it.
    for (const bool replace : {false, true}) {
        SCOPED_TRACE(replace ? "replace" : "cancel");
        const TestRig::ScratchFolder folder;
        folder.AddFile("b.ivtc", "an older file");
        layer->m_Project = Project::CreateDocument("clip.vpy");
        layer->m_ProjectPath = folder.Path("a.ivtc"); // the dialog opens in its folder
        layer->ShowSaveProjectAsDialog();
        Frame();
        Frame();
        Frame();
        // The name becomes b.ivtc, the extension swapped for the project's own. The check for an
        // existing file must look at that final name, since no b.txt exists in the folder and the
        // typed name would pass without a question.
        rig.TypeText("b.txt");
        Frame();
        rig.Press({Key::Enter});
        Frame();
        EXPECT_FALSE(FileDialog::Instance().IsOpened());
        // Stops the test here when there is no prompt, since the next line reads through it.
        ASSERT_TRUE(layer->m_Prompt);
        // The first 15 characters are exactly "Replace b.ivtc?"; the rest of the message is left
        // open.
        EXPECT_EQ(layer->m_Prompt->message.substr(0, 15), "Replace b.ivtc?");
        // A further frame with the question still unanswered, to show that drawing the prompt does
        // not save.
        Frame();
        EXPECT_EQ(Project::ReadFileBytes(folder.Path("b.ivtc")), "an older file") << "nothing is written before the answer";

        rig.Press({replace ? Key::Enter : Key::Escape});
        Frame();
        Frame();
        EXPECT_FALSE(layer->m_Prompt);
        EXPECT_TRUE(WindowDrawn("Fields"));
        if (replace) {
            EXPECT_EQ(layer->m_ProjectPath, folder.Path("b.ivtc"));
            EXPECT_EQ(SavedDocument(folder.Path("b.ivtc"))[kGarbageKey][kScriptFileKey], "clip.vpy");
            EXPECT_EQ(Diagnostics::LastMessage(), "Saved " + folder.Path("b.ivtc"));
        } else {
            // Cancelling must not leave the project pointing at the file it did not write.
            EXPECT_EQ(layer->m_ProjectPath, folder.Path("a.ivtc"));
            EXPECT_EQ(Project::ReadFileBytes(folder.Path("b.ivtc")), "an older file");
        }
    }
}

TEST_F(ProjectCommandsTest, ConfirmingTheOpenDialogOpensTheChosenFile)
{
    const TestRig::ScratchFolder folder;
    json stored = Project::CreateDocument(WriteScript(folder, "clip.vpy", 10));
    // 10 frames split into 20 fields, so the stored arrays match the clip exactly and opening has
    // nothing to add to them. That makes cycle 1, set below, the last one.
    Project::AppendDefaultCadence(stored, 0, 20);
    stored[kGarbageKey][kActiveCycleKey] = 1;
    Project::WriteProjectFile(folder.Path("other.ivtc"), stored);
    layer->m_ProjectPath = folder.Path("a.ivtc");
    layer->ShowOpenProjectDialog();
    Frame();
    Frame();
    Frame();
    // Typed without its extension, the name still finds other.ivtc.
    rig.TypeText("other");
    Frame();
    rig.Press({Key::Enter});
    Frame();
    EXPECT_FALSE(FileDialog::Instance().IsOpened());
    EXPECT_EQ(layer->m_ProjectPath, folder.Path("other.ivtc"));
    // Opening changes the stored document in one way only: it records the clip's 20 fields and
    // their order, top field first.
    json opened = stored;
    Project::RecordClip(opened, 20, true); // the clip it is open on
    EXPECT_EQ(layer->m_Project, opened);
    EXPECT_EQ(layer->m_ActiveCycle, 1);
}

TEST_F(ProjectCommandsTest, NewProjectFillsTheDefaultCadenceAndStartsAtCycleZero)
{
    const TestRig::ScratchFolder folder;
    // Whole frames split into an even number of fields: 13 frames give the 25 fields of the cadence's
    // two and a half cycles and one more.
    const std::string script = WriteScript(folder, "clip.vpy", 13);
    // Left over from an earlier project; both this path and the cycle below must be reset, or a
    // save would go over the old file.
    layer->m_ProjectPath = folder.Path("old.ivtc");
    layer->m_ActiveCycle = 2;
    layer->NewProject(script);

    // Two full cycles and six fields of a third: field 25 is position 5 of its cycle, with code 5
    // and note C. The whole document is compared, so an unexpected member fails too. There is no
    // relative script path yet, because there is no project file for it to be relative to.
    const json expected = {
        {kFormatVersionKey, kFormatVersion},
        {kActionsKey, {0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0, 1, 2, 3, 8, 5}},
        {kNotesKey, {"A", "A", "B", "B", "B", "C", "C", "D", "D", "D", "A", "A", "B", "B", "B", "C", "C", "D", "D",
                   "D", "A", "A", "B", "B", "B", "C"}},
        {kSceneChangesKey, json::array()},
        {kNoMatchKey, json::object()},
        {kGarbageKey, {{kScriptFileKey, script}}},
        {kFieldCountKey, 26},
        {kFieldOrderKey, kTopFieldFirstValue},
    };
    EXPECT_EQ(layer->m_Project, expected);
    EXPECT_EQ(layer->m_ProjectPath, "");
    EXPECT_EQ(layer->m_ActiveCycle, 0);
    EXPECT_EQ(layer->m_FieldCount, 26);
    EXPECT_TRUE(layer->m_NeedsRefresh); // the output was rebuilt
}

TEST_F(ProjectCommandsTest, NewProjectOverAnEmptyClipHasEmptyArrays)
{
    const TestRig::ScratchFolder folder;
    const std::string script = WriteScript(folder, "empty.vpy", 0);
    layer->m_Project = Project::CreateDocument("previous.vpy");
    // Gives the previous project 30 entries in each array, so that any carried over would show.
    Project::AppendDefaultCadence(layer->m_Project, 0, 30);
    layer->NewProject(script);
    // Empty arrays, not null or missing members.
    EXPECT_EQ(layer->m_Project[kActionsKey], json::array());
    EXPECT_EQ(layer->m_Project[kNotesKey], json::array());
    EXPECT_EQ(layer->m_Project[kGarbageKey][kScriptFileKey], script);
    EXPECT_EQ(layer->m_ActiveCycle, 0);
}

TEST_F(ProjectCommandsTest, NewProjectWithoutAFieldClipKeepsTheScriptAndSaysWhy)
{
    const TestRig::ScratchFolder folder;
    // The file is never written, so loading it has to fail.
    const std::string script = folder.Path("missing.vpy");
    layer->m_ActiveCycle = 4;
    layer->NewProject(script);

    EXPECT_EQ(layer->m_FieldNode, nullptr);
    // The plain document for the script, with no cadence and no recorded field count or order,
    // since there was no clip to take them from.
    EXPECT_EQ(layer->m_Project, Project::CreateDocument(script));
    EXPECT_EQ(layer->m_ActiveCycle, 0);
    const std::string& status = Diagnostics::LastMessage();
    // A test for the start of the message only: rfind from position 0 can match nowhere else. The
    // reason that follows is the loader's own and may differ.
    EXPECT_EQ(status.rfind("The new project for " + script + " has no fields to show: ", 0), 0u) << status;
    // The panels still draw, with no cells.
    Frame();
    EXPECT_TRUE(WindowDrawn("Fields"));
}

TEST_F(ProjectCommandsTest, NewProjectRefusesAScriptWhosePathIsNotUtf8AndChangesNothing)
{
    // A script that would load: the refusal is the path's alone.
    const TestRig::ScratchFolder folder;
    // The byte E9 would begin a three-byte UTF-8 sequence, but a full stop follows it. The JSON
    // library by default throws when it writes such a string, so a project holding this path could
    // not be saved.
    const std::string script = WriteScript(folder, "caf\xE9.vpy", 13);
    layer->m_ProjectPath = folder.Path("current.ivtc");
    layer->m_Project = Project::CreateDocument("current.vpy");
    layer->m_ActiveCycle = 2;
    layer->NewProject(script);

    // The message spells the bad byte as the four characters \xE9, so the message itself stays
    // valid text.
    EXPECT_EQ(Diagnostics::LastMessage(),
              "The script's path is not valid UTF-8: " + folder.Path("caf\\xE9.vpy"));
    EXPECT_EQ(layer->m_ProjectPath, folder.Path("current.ivtc"));
    EXPECT_EQ(layer->m_Project, Project::CreateDocument("current.vpy"));
    EXPECT_EQ(layer->m_ActiveCycle, 2);
    // The script was not even loaded: the path is checked first.
    EXPECT_EQ(layer->m_FieldNode, nullptr);
}

// A project moved together with its script (a folder copied elsewhere) finds the script where it lay
// beside the project when it was saved.
TEST_F(ProjectCommandsTest, AProjectMovedWithItsScriptFindsItBesideIt)
{
    const TestRig::ScratchFolder folder;
    // The third member is the script's path as seen from the project's folder, which is how the
    // saved file records it beside the full one.
    const struct {
        const char* script;
        const char* project;
        const char* relative;
    } layouts[] = {
        {"clip.vpy", "p.ivtc", "clip.vpy"},
        {"clips/clip.vpy", "projects/p.ivtc", "../clips/clip.vpy"},
    };
    for (const auto& layout : layouts) {
        SCOPED_TRACE(layout.relative);
        // The second round renames onto the same folder, and a rename fails onto one that still
        // holds files. In the first round there is nothing to remove, which is no error.
        std::filesystem::remove_all(folder.Path("moved"));
        const std::string script = WriteScript(folder, std::string("before/") + layout.script, 10);
        folder.AddFolder(std::filesystem::path(std::string("before/") + layout.project).parent_path().string());
        layer->NewProject(script);
        // Set by hand so that the save goes straight to this file without the Save-as dialog.
        layer->m_ProjectPath = folder.Path(std::string("before/") + layout.project);
        ASSERT_TRUE(layer->SaveProject());
        EXPECT_EQ(SavedDocument(layer->m_ProjectPath)[Schema::kGarbageKey][Schema::kScriptFileRelativeKey],
                  layout.relative);
        // Script and project move together: the full path in the file is now stale while the
        // relative one still holds.
        std::filesystem::rename(folder.Path("before"), folder.Path("moved"));

        // A new layer knows nothing of the old one, so the script can only be found through the
        // saved file.
        auto reopened = std::make_shared<ExampleLayer>();
        reopened->OpenProject(folder.Path(std::string("moved/") + layout.project));
        EXPECT_NE(reopened->m_FieldNode, nullptr);
        // The document now holds the new full path, in plain form: for the second layout
        // moved/clips/clip.vpy, with no "projects/.." left in it.
        EXPECT_EQ(reopened->m_Project[Schema::kGarbageKey][Schema::kScriptFileKey],
                  folder.Path(std::string("moved/") + layout.script));
        // The whole log is searched, as opening may report more after this line.
        const std::vector<Diagnostics::LogLine> log = Diagnostics::Log();
        EXPECT_TRUE(std::any_of(log.begin(), log.end(), [&](const Diagnostics::LogLine& line) {
            return line.text.find("is not at " + script + " any more; using ") != std::string::npos;
        }));
    }
}

// A script moved on its own is located in the file dialog, and the open goes on with it; a cancelled
// dialog leaves the workspace as it was.
TEST_F(ProjectCommandsTest, AScriptMovedOnItsOwnIsLocatedInTheDialog)
{
    const TestRig::ScratchFolder folder;
    const std::string script = WriteScript(folder, "clip.vpy", 10);
    layer->NewProject(script);
    layer->m_ProjectPath = folder.Path("p.ivtc");
    ASSERT_TRUE(layer->SaveProject());
    folder.AddFolder("elsewhere");
    // The project stays behind, so neither the full path nor the relative one leads to the script
    // any more.
    std::filesystem::rename(script, folder.Path("elsewhere/clip.vpy"));

    // The cancelled round comes first and must leave the project file usable, since the second
    // round opens the same file.
    for (const bool choose : {false, true}) {
        SCOPED_TRACE(choose ? "chosen" : "cancelled");
        // Put in the fixture's own layer rather than a local one, because the frames below have to
        // draw it.
        layer = std::make_shared<ExampleLayer>();
        layer->OpenProject(folder.Path("p.ivtc"));
        // The message is there before any frame is drawn: the open stops at once and waits for the
        // dialog.
        EXPECT_EQ(Diagnostics::LastMessage(),
                  "The script of project " + folder.Path("p.ivtc") + " is not at " + script +
                      ": choose it in the file dialog (\"Locate script...\") to go on opening the project");
        EXPECT_EQ(layer->m_ProjectPath, "") << "nothing is opened yet";
        Frame();
        Frame();
        Frame();
        EXPECT_EQ(ShownDialog(), "LocateScriptDialog");
        if (choose) {
            // A path with a folder in it is taken from the folder the dialog shows, here the
            // project's.
            rig.TypeText("elsewhere/clip.vpy");
            Frame();
            rig.Press({Key::Enter});
        } else {
            rig.Press({Key::Escape});
        }
        Frame();
        EXPECT_FALSE(FileDialog::Instance().IsOpened());
        if (choose) {
            EXPECT_EQ(layer->m_ProjectPath, folder.Path("p.ivtc"));
            // The chosen place replaces the stale path in the open document, so the next save
            // records it.
            EXPECT_EQ(layer->m_Project[Schema::kGarbageKey][Schema::kScriptFileKey], folder.Path("elsewhere/clip.vpy"));
            EXPECT_NE(layer->m_FieldNode, nullptr);
        } else {
            EXPECT_EQ(layer->m_ProjectPath, "");
            // Still null, as in a layer that never opened anything: the document that was read is
            // dropped, not kept half open.
            EXPECT_TRUE(layer->m_Project.is_null());
            EXPECT_EQ(Diagnostics::LastMessage(), "Opening project " + folder.Path("p.ivtc") + " stopped: no script was chosen");
        }
    }
}

} // namespace
} // namespace CommandsTest
