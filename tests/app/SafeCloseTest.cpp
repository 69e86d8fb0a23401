// Nothing unsaved is lost: every way out of a modified project asks first and does what the answer
// says; a journal left by a crash is offered for recovery and gives back the document, and one that
// is not the project's own is kept aside, never applied.
#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>

#include <gtest/gtest.h>

#include "app/FileDrop.h"
#include "app/Globals.h"
#include "diagnostics/Diagnostics.h"
#include "project/Journal.h"
#include "project/RecentProjects.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/CommandsFixture.h"
#include "tests/rig/ScratchFolder.h"
#include "tests/rig/WorkspaceFixture.h"

using Schema::kActionsKey;
using Schema::kSceneChangesKey;

namespace CommandsTest {
namespace {

using nlohmann::json;

class SafeCloseTest : public WorkspaceFixture {
public:
    // The ways out below drive the fixture from outside it.
    using WorkspaceFixture::Frame;
    using WorkspaceFixture::layer;
    using WorkspaceFixture::rig;
    using WorkspaceFixture::ShownDialog;

protected:
    void SetUp() override
    {
        // Journals of never-saved projects go to the test's own state folder.
        setenv("XDG_STATE_HOME", folder.Path("state").c_str(), 1);
        // OnFileDrop is handed paths but no layer, so the global has to name the one the test
        // looks at.
        g_Workspace = layer;
        script = WriteScript(folder, "clip.vpy", 10);
        project = folder.Path("p.ivtc");
    }
    void TearDown() override
    {
        g_Workspace.reset();
        WorkspaceFixture::TearDown();
    }

    // A saved project of the script with one unsaved edit.
    void SavedProjectWithAnEdit()
    {
        std::filesystem::remove(project);
        layer->NewProject(script);
        layer->SaveProjectAs(project);
        ASSERT_FALSE(layer->IsModified());
        SetCode(3, 5);
    }

public:
    // What the tables of ways out below use.
    // A saved project of the script with one unsaved edit, left by a crash: a new window (layer)
    // that has opened nothing yet; returns what the old one showed.
    json CrashWithAnUnsavedEdit()
    {
        SavedProjectWithAnEdit();
        const json onScreen = layer->m_Project;
        Crash();
        return onScreen;
    }
    // The process ends without a save or a question: the window is gone, and with it the lock on
    // its journal; a new one starts.
    void Crash()
    {
        layer = std::make_shared<ExampleLayer>();
        g_Workspace = layer;
    }
    void SetCode(int field, int code)
    {
        ASSERT_TRUE(layer->ApplyEdit("code", 0, [&](auto& e) { Project::SetAction(e, field, code); }));
    }
    int SavedCode(int field) { return SavedDocument(project)[kActionsKey][field].get<int>(); }
    // What the prompt does with a button clicked.
    void Take(size_t button)
    {
        ASSERT_TRUE(layer->m_Prompt);
        const std::function<void()> action = layer->m_Prompt->buttons[button].action;
        layer->m_Prompt.reset();
        if (action)
            action();
    }

    const TestRig::ScratchFolder folder;
    std::string project;
    std::string script;
};

// One way to leave the project: start sets it off, and wentOn tells whether it really happened, so
// it must be false while the prompt waits.
struct WayOut {
    const char* name;
    std::function<void(SafeCloseTest&, int& closes)> start;
    std::function<bool(SafeCloseTest&, int closes)> wentOn;
};

const WayOut kWaysOut[] = {
    {"Exit",
     [](SafeCloseTest& t, int& closes) { t.layer->CloseWhenSaved([&closes] { ++closes; }); },
     [](SafeCloseTest&, int closes) { return closes == 1; }},
    {"CtrlN",
     [](SafeCloseTest& t, int&) {
         t.rig.SetModifiers(true);
         t.rig.Press({Key::N});
         t.Frame();
         // Let go before the prompt is answered, since the Enter or Escape that follows has to
         // arrive without the modifier.
         t.rig.SetModifiers(false);
     },
     [](SafeCloseTest&, int) { return SafeCloseTest::ShownDialog() == "NewProjectDialog"; }},
    {"CtrlO",
     [](SafeCloseTest& t, int&) {
         t.rig.SetModifiers(true);
         t.rig.Press({Key::O});
         t.Frame();
         t.rig.SetModifiers(false);
     },
     [](SafeCloseTest&, int) { return SafeCloseTest::ShownDialog() == "OpenProjectDialog"; }},
    {"Drop",
     [](SafeCloseTest& t, int&) {
         const char* paths[] = {t.script.c_str()};
         // The dropped script starts a new project, which has no path until it is saved, so an
         // empty path means the drop went through.
         OnFileDrop(nullptr, 1, paths);
     },
     [](SafeCloseTest& t, int) { return t.layer->m_ProjectPath.empty(); }},
};

TEST_F(SafeCloseTest, EveryWayOutAsksAndDoesWhatTheAnswerSays)
{
    enum Answer { Save, DontSave, Cancel };
    for (const WayOut& way : kWaysOut) {
        for (const Answer answer : {Save, DontSave, Cancel}) {
            SCOPED_TRACE(std::string(way.name) + " " + std::to_string(answer));
            // An earlier round may have left its dialog open. wentOn would then be true before any
            // answer, and a second dialog is not opened while one is up.
            FileDialog::Instance().Close();
            SavedProjectWithAnEdit();
            int closes = 0;
            way.start(*this, closes);
            Frame();
            ASSERT_TRUE(layer->m_Prompt);
            EXPECT_EQ(layer->m_Prompt->message, "Save changes to p.ivtc?");
            EXPECT_FALSE(way.wentOn(*this, closes)) << "nothing happens before the answer";

            // Enter has to mean Save and Escape Cancel; Don't Save is taken as a click on button
            // 1.
            if (answer == Save) {
                rig.Press({Key::Enter});
                Frame();
            } else if (answer == DontSave) {
                Take(1);
            } else {
                rig.Press({Key::Escape});
                Frame();
            }
            Frame();
            EXPECT_FALSE(layer->m_Prompt);
            EXPECT_EQ(way.wentOn(*this, closes), answer != Cancel);
            // Only a Save may bring the 5 to the file; a Cancel leaves 3 there while the document
            // keeps 5.
            EXPECT_EQ(SavedCode(3), answer == Save ? 5 : 3);
            if (answer == Cancel) {
                EXPECT_TRUE(layer->IsModified());
                EXPECT_EQ(layer->m_Project[kActionsKey][3], 5);
            }
        }
    }
}

TEST_F(SafeCloseTest, WithNothingUnsavedNothingIsAsked)
{
    layer->NewProject(script);
    layer->SaveProjectAs(project);
    SetCode(3, 5);
    layer->Undo(); // back to the saved state
    int closes = 0;
    layer->CloseWhenSaved([&closes] { ++closes; });
    EXPECT_EQ(closes, 1);
    EXPECT_FALSE(layer->m_Prompt);
    EXPECT_FALSE(std::filesystem::exists(Project::JournalPathBeside(project)));
}

TEST_F(SafeCloseTest, ANewProjectSavedWithSaveAsGoesOnAfterTheSave)
{
    layer->NewProject(script);
    SetCode(2, 6);
    EXPECT_EQ(layer->WindowTitle(), "*Fieldloom \u2014 clip.vpy");
    int closes = 0;
    layer->CloseWhenSaved([&closes] { ++closes; });
    Frame();
    // Enter chooses Save, but there is no path to save to, so the dialog comes first and the close
    // has to wait for it.
    rig.Press({Key::Enter});
    Frame();
    Frame();
    ASSERT_EQ(ShownDialog(), "SaveProjectAsDialog");
    layer->SaveProjectAs(project); // what confirming the dialog does
    EXPECT_EQ(closes, 1);
    EXPECT_EQ(SavedCode(2), 6);
    EXPECT_EQ(layer->WindowTitle(), "Fieldloom \u2014 p.ivtc");
}

// The questions name what they are about: a project without a file yet by its script, never as if the
// script were saved; one edit in the singular.
TEST_F(SafeCloseTest, PromptsNameTheProjectAndCountInTheSingularForOne)
{
    std::filesystem::remove(project);
    layer->NewProject(script);
    SetCode(3, 5);
    layer->RunWhenSaved([] {});
    ASSERT_TRUE(layer->m_Prompt);
    EXPECT_EQ(layer->m_Prompt->message, "Save the new project of " + std::filesystem::path(script).filename().string() +
                                            "? It has no project file yet: Save asks where to write one.");
    layer->m_Prompt.reset();

    CrashWithAnUnsavedEdit();
    layer->OpenProject(project);
    Frame();
    ASSERT_TRUE(layer->m_Prompt);
    EXPECT_EQ(layer->m_Prompt->message.rfind("p.ivtc has 1 unsaved edit from a session that ended without saving", 0),
              0u)
        << layer->m_Prompt->message;
    rig.Press({Key::Enter});
    Frame();
    EXPECT_EQ(Diagnostics::Log().back().text, "Recovered 1 edit");
}

TEST_F(SafeCloseTest, ACrashLosesNothingTheRecoveryGivesItBack)
{
    SavedProjectWithAnEdit();
    SetCode(13, 0);
    layer->ApplyEdit("T", 1, [](auto& e) { Project::ToggleSceneChange(e, 12); });
    layer->Undo();
    const json onScreen = layer->m_Project;
    const std::string file = Project::ReadFileBytes(project);
    // The process ends without a save or a question: only the journal is left.
    Crash();

    layer->OpenProject(project);
    Frame();
    ASSERT_TRUE(layer->m_Prompt);
    EXPECT_EQ(layer->m_Prompt->buttons[0].label, "Recover unsaved edits");
    rig.Press({Key::Enter});
    Frame();
    EXPECT_EQ(layer->m_Project, onScreen);
    EXPECT_TRUE(layer->IsModified());
    // The status line keeps the test core's complaint about the missing filter; the log has it.
    EXPECT_EQ(Diagnostics::Log().back().text, "Recovered 4 edits");
    EXPECT_EQ(Project::ReadFileBytes(project), file) << "recovery never touches the project file";
    layer->Redo(); // the undone edit came back with the history
    EXPECT_TRUE(layer->m_Project[kSceneChangesKey].size() == 1);
    layer->Undo();

    // The recovered session goes on in the same journal: a second crash loses nothing either.
    SetCode(4, 2);
    const json later = layer->m_Project;
    Crash();
    layer->OpenProject(project);
    Take(0);
    EXPECT_EQ(layer->m_Project, later);
}

struct PromptWayOut {
    const char* name;
    std::function<void(SafeCloseTest&)> take;
};

// Every way past the recovery prompt but its answers Recover and Discard.
const PromptWayOut kWaysPastTheRecovery[] = {
    {"KeepForLater", [](SafeCloseTest& t) { t.Take(2); }},
    {"Escape",
     [](SafeCloseTest& t) {
         t.rig.Press({Key::Escape});
         t.Frame();
     }},
    {"Exit", [](SafeCloseTest& t) { t.layer->CloseWhenSaved([] {}); }},
    {"Drop",
     [](SafeCloseTest& t) {
         const char* paths[] = {t.script.c_str()};
         OnFileDrop(nullptr, 1, paths);
         t.Frame();
     }},
    {"New", [](SafeCloseTest& t) { t.layer->NewProject(t.script); }},
    {"OpenAgain", [](SafeCloseTest& t) { t.layer->OpenProject(t.project); }},
};

TEST_F(SafeCloseTest, EveryWayPastTheRecoveryPromptKeepsTheEditsForLater)
{
    for (const PromptWayOut& way : kWaysPastTheRecovery) {
        SCOPED_TRACE(way.name);
        const json onScreen = CrashWithAnUnsavedEdit();
        const std::string journal = Project::JournalPathBeside(project);
        const std::string bytes = Project::ReadFileBytes(journal);
        layer->OpenProject(project);
        Frame();
        ASSERT_TRUE(layer->m_Prompt);
        way.take(*this);
        EXPECT_TRUE(std::filesystem::exists(journal));
        if (std::filesystem::exists(journal)) {
            EXPECT_EQ(Project::ReadFileBytes(journal), bytes);
        }

        // Offered again the next time, and recovered whole.
        Crash();
        layer->OpenProject(project);
        ASSERT_TRUE(layer->m_Prompt);
        Take(0);
        EXPECT_EQ(layer->m_Project, onScreen);
        layer->CloseWhenSaved([] {});
        Take(1); // Don't save: the edits are given up, and only now the journal goes
        EXPECT_FALSE(std::filesystem::exists(journal));
    }
}

TEST_F(SafeCloseTest, RecoveredEditsStayUnsavedEvenWhenTheyUndoASavedOne)
{
    SavedProjectWithAnEdit();
    layer->SaveProject();
    layer->Undo();
    const json onScreen = layer->m_Project;
    Crash();
    layer->OpenProject(project);
    Take(0);
    EXPECT_EQ(layer->m_Project, onScreen);
    EXPECT_TRUE(layer->IsModified());
    int closes = 0;
    layer->CloseWhenSaved([&closes] { ++closes; });
    EXPECT_EQ(closes, 0) << "the way out asks first";
    ASSERT_TRUE(layer->m_Prompt);
    EXPECT_EQ(layer->m_Prompt->title, "Unsaved changes");
}

TEST_F(SafeCloseTest, AJournalWaitsUntouchedWhileItsScriptDoesNotLoad)
{
    const json onScreen = CrashWithAnUnsavedEdit();
    const std::string journal = Project::JournalPathBeside(project);
    const std::string bytes = Project::ReadFileBytes(journal);
    WriteScript(folder, "clip.vpy", 0); // the script now gives no clip
    layer->OpenProject(project);
    EXPECT_FALSE(layer->m_Prompt);
    EXPECT_EQ(Project::ReadFileBytes(journal), bytes);
    EXPECT_NE(Diagnostics::LastMessage().find("kept for when the script loads again"), std::string::npos);

    WriteScript(folder, "clip.vpy", 10);
    Crash();
    layer->OpenProject(project);
    ASSERT_TRUE(layer->m_Prompt);
    Take(0);
    EXPECT_EQ(layer->m_Project, onScreen);
}

TEST_F(SafeCloseTest, ASecondWindowNeverOpensAProjectTheFirstIsEditing)
{
    SavedProjectWithAnEdit(); // the first window writes the journal
    const auto second = std::make_shared<ExampleLayer>();
    second->OpenProject(project);
    EXPECT_TRUE(second->m_ProjectPath.empty());
    EXPECT_NE(Diagnostics::LastMessage().find("another Fieldloom window is editing it"), std::string::npos);

    // Once the first has saved and let go, the second opens it and writes its own journal.
    layer->SaveProject();
    layer->CloseWhenSaved([] {});
    second->OpenProject(project);
    EXPECT_EQ(second->m_ProjectPath, project);
    ASSERT_TRUE(second->ApplyEdit("code", 0, [](auto& e) { Project::SetAction(e, 2, 0); }));
    EXPECT_TRUE(std::filesystem::exists(Project::JournalPathBeside(project)));
}

TEST_F(SafeCloseTest, ANeverSavedProjectIsRecoveredFromTheStateFolder)
{
    layer->NewProject(script);
    SetCode(7, 1);
    const json onScreen = layer->m_Project;
    EXPECT_EQ(layer->JournalPath().rfind(folder.Path("state/fieldloom/"), 0), 0u);
    Crash();
    layer->NewProject(script);
    Take(0);
    EXPECT_EQ(layer->m_Project, onScreen);
    EXPECT_EQ(layer->m_ProjectPath, "");
}

TEST_F(SafeCloseTest, AJournalOfAnotherProjectIsKeptAsideAndNeverApplied)
{
    SavedProjectWithAnEdit();
    layer->SaveProject();
    const json saved = layer->m_Project;
    const std::string journal = Project::JournalPathBeside(project);
    {
        Project::JournalWriter foreign;
        foreign.Open(journal, {folder.Path("other.vpy"), 20});
        json other = saved;
        Project::DocumentEditor editor(other);
        Project::SetAction(editor, 1, 2);
        foreign.AppendStep({"code", 0, editor.TakeChanges()});
    }
    Crash();
    layer->OpenProject(project);
    EXPECT_FALSE(layer->m_Prompt);
    EXPECT_EQ(layer->m_Project[kActionsKey], saved[kActionsKey]);
    EXPECT_FALSE(layer->IsModified());
    EXPECT_FALSE(std::filesystem::exists(journal));
    EXPECT_NE(Diagnostics::LastMessage().find("does not belong to this project"), std::string::npos);
    EXPECT_NE(Diagnostics::LastMessage().find(journal + ".kept-"), std::string::npos);
}

TEST_F(SafeCloseTest, AJournalThatCannotBeWrittenIsSaidOnceAndTriedAgainUntilItHoldsEveryEdit)
{
    folder.AddFile("state", "a file where the state folder should be");
    layer->NewProject(script);
    const auto count = [](std::size_t from, const char* start) {
        const std::vector<Diagnostics::LogLine> log = Diagnostics::Log();
        return std::count_if(log.begin() + static_cast<std::ptrdiff_t>(std::min(from, log.size())), log.end(),
                             [start](const Diagnostics::LogLine& line) { return line.text.rfind(start, 0) == 0; });
    };
    const std::size_t before = Diagnostics::Log().size();
    SetCode(1, 4);
    SetCode(2, 6);
    EXPECT_EQ(count(before, "Could not write the crash journal"), 1);
    EXPECT_EQ(layer->m_Project[kActionsKey][1], 4);
    EXPECT_EQ(layer->m_Project[kActionsKey][2], 6);
    EXPECT_TRUE(layer->IsModified());

    // The folder can be made again: the next edit writes the journal with every edit before it.
    std::filesystem::remove(folder.Path("state"));
    SetCode(3, 0);
    EXPECT_EQ(count(before, "The crash journal"), 1);
    const json onScreen = layer->m_Project;
    Crash();
    layer->NewProject(script);
    Take(0);
    EXPECT_EQ(layer->m_Project, onScreen);
}

TEST_F(SafeCloseTest, AProjectThatFailsToOpenLeavesTheRecentList)
{
    layer->NewProject(script);
    layer->SaveProjectAs(project);
    EXPECT_EQ(Project::ReadRecentProjects(Project::RecentProjectsPath()).front(), project);
    std::filesystem::remove(project);
    layer->OpenProject(project);
    EXPECT_NE(Diagnostics::LastMessage().find("Could not open project " + project), std::string::npos);
    // Read again from disk, because the failed open has to have changed the stored list.
    const std::vector<std::string> recent = Project::ReadRecentProjects(Project::RecentProjectsPath());
    EXPECT_EQ(std::find(recent.begin(), recent.end(), project), recent.end());
}

} // namespace
} // namespace CommandsTest
