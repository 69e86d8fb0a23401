// The crash journal on its own: what is written reads back and replays to the same document, a
// record cut short by a crash is left out, and a journal that is not one of this project's, or cannot
// be read, is refused with its reason.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "project/DocumentEditor.h"
#include "project/Journal.h"
#include "project/ProjectDocument.h"
#include "project/SceneCopy.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/ScratchFolder.h"

namespace {

using nlohmann::json;

// The fixture's tests edit a JSON document, log the same steps with JournalWriter, read the file
// back with ReadJournal and replay it onto a copy of the document as it stood at the save. Others
// write damaged or foreign journals by hand and check how they are reported. A writer lives in an
// inner block, so it is destroyed before its file is measured or read. Document() supplies the
// common starting state of 40 fields, and JournalPlaceTest works on environment variables alone.
json Document()
{
    json document = Project::CreateDocument("/films/clip.vpy");
    Project::AppendDefaultCadence(document, 0, 40);
    return document;
}

// The document is already changed when this returns, so the step is only to be recorded, not
// applied again. TakeChanges has to follow the edit because the editor collects the changes while
// the edit runs through it.
Project::EditStep Edit(json& document, const std::string& name, const std::function<void(Project::DocumentEditor&)>& edit)
{
    Project::DocumentEditor editor(document);
    edit(editor);
    return {name, 2, editor.TakeChanges()};
}

// Append mode creates a missing file and keeps the bytes of an existing one. The temporary stream
// closes at the end of the statement, so the bytes are on file for the next call.
void AppendBytes(const std::string& path, const std::string& bytes)
{
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

class JournalTest : public ::testing::Test {
protected:
    TestRig::ScratchFolder folder;
    // Has to stay below folder, since members are initialised in the order of their declaration.
    const std::string path = folder.Path("clip.ivtc.journal");
    // The 40 matches the number of fields Document() fills.
    const Project::JournalHeader header{"/films/clip.vpy", 40};
};

TEST_F(JournalTest, ReplayGivesTheDocumentOfTheEditsUndosAndRedos)
{
    const json saved = Document();
    json document = saved;
    Project::EditHistory history;
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        for (int field : {3, 17}) {
            // Fields 3 and 17 start with codes 3 and 8, so setting 5 changes both instead of
            // toggling an equal code to 8. After the push, NextUndo is the step just made, and the
            // journal gets exactly what the history holds.
            history.Push(Edit(document, "code", [field](auto& e) { Project::SetAction(e, field, 5); }));
            journal.AppendStep(*history.NextUndo());
        }
        history.Push(Edit(document, "T", [](auto& e) { Project::CopyCycleOverScene(e, 10, 40); }));
        journal.AppendStep(*history.NextUndo());
        // The undo, redo and undo leave T undone, with the two code edits still applied.
        journal.AppendUndo(*history.Undo(document));
        journal.AppendRedo(*history.Redo(document));
        journal.AppendUndo(*history.Undo(document));
    }

    const Project::JournalContents contents = Project::ReadJournal(path);
    EXPECT_EQ(contents.header.script, header.script);
    EXPECT_EQ(contents.header.fields, 40);
    EXPECT_FALSE(contents.tornTail);
    json replayed = saved;
    Project::EditHistory replayedHistory;
    // Three steps, two undos and one redo make six records.
    EXPECT_EQ(Project::ReplayJournal(contents, replayed, replayedHistory), 6);
    // The dumped texts are compared because json equality would also accept 3.0 for 3.
    EXPECT_EQ(replayed.dump(), document.dump());
    EXPECT_TRUE(replayedHistory.IsModified());
    ASSERT_NE(replayedHistory.NextRedo(), nullptr) << "the undone T can be redone after recovery";
    EXPECT_EQ(replayedHistory.NextRedo()->name, "T");
}

TEST_F(JournalTest, AnUndoPastTheSaveReplaysOnTheSavedFile)
{
    // A step made before the save, undone after it: the journal, begun at the save, holds only the undo.
    json document = Document();
    Project::EditHistory history;
    history.Push(Edit(document, "note", [](auto& e) { Project::SetNote(e, 4, "A"); }));
    // Copied after the note edit, so the saved state holds A at field 4, where the cadence has B.
    const json saved = document;
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        journal.AppendUndo(*history.Undo(document));
    }
    json replayed = saved;
    // This history has no step to undo, so the replay has to take the old value from the journal
    // record itself.
    Project::EditHistory fresh;
    Project::ReplayJournal(Project::ReadJournal(path), replayed, fresh);
    EXPECT_EQ(replayed, Document());
}

TEST_F(JournalTest, ARecordCutShortByACrashIsLeftOut)
{
    json document = Document();
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        journal.AppendStep(Edit(document, "code", [](auto& e) { Project::SetAction(e, 1, 4); }));
    }
    // Taken once the writer is gone: the length of the header and one whole record.
    const auto complete = std::filesystem::file_size(path);
    AppendBytes(path, R"({"kind":"edit","name":"code","cyc)");

    const Project::JournalContents contents = Project::ReadJournal(path);
    EXPECT_TRUE(contents.tornTail);
    EXPECT_EQ(contents.records.size(), 1u);
    // The valid part ends where the torn record begins.
    EXPECT_EQ(contents.validBytes, complete);
}

TEST_F(JournalTest, AnUnreadableJournalIsRefusedWithItsReason)
{
    const std::string good = json{{"fieldloom_journal", 1}, {"script", "/films/clip.vpy"}, {"fields", 40}}.dump() + "\n";
    // Each reason is a part of the expected message. A header line that ends but lacks its fields
    // is incomplete, while one without its line end is cut short. In the last case a whole record
    // follows the garbage, so the garbage cannot pass for a torn tail.
    const std::pair<std::string, std::string> cases[] = {
        {"", "it is empty"},
        {"PK\x03\x04 binary\n", "it is not a Fieldloom journal"},
        {json{{"fieldloom_journal", 2}, {"script", "a"}, {"fields", 1}}.dump() + "\n", "newer version"},
        {R"({"fieldloom_journal":1,"script":"a"})" "\n", "header is incomplete"},
        {R"({"fieldloom_journal":1,"scr)", "header is cut short"},
        {good + "garbage\n" + R"({"kind":"undo","name":"x","cycle":0,"changes":[]})" "\n", "before the last one"},
    };
    for (const auto& [text, reason] : cases) {
        SCOPED_TRACE(reason);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
        try {
            Project::ReadJournal(path);
            ADD_FAILURE() << "read without an error";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find(reason), std::string::npos) << error.what();
        }
    }
}

TEST_F(JournalTest, AJournalOfAnotherProjectIsNamedAsSuch)
{
    // An empty text means that the journal fits. Otherwise the message names the script asked for,
    // or the field count the journal was made with, here 40 and not 50.
    EXPECT_EQ(Project::JournalMismatch(header, "/films/clip.vpy", 40), "");
    EXPECT_NE(Project::JournalMismatch(header, "/films/other.vpy", 40).find("other.vpy"), std::string::npos);
    EXPECT_NE(Project::JournalMismatch(header, "/films/clip.vpy", 50).find("40 fields"), std::string::npos);

    // A change that does not fit the document is refused, and the document is the caller's copy.
    json shorter = Project::CreateDocument("/films/clip.vpy");
    json longer = Document();
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        journal.AppendStep(Edit(longer, "code", [](auto& e) { Project::SetAction(e, 30, 4); }));
    }
    Project::EditHistory history;
    EXPECT_THROW(Project::ReplayJournal(Project::ReadJournal(path), shorter, history), std::runtime_error);
}

TEST_F(JournalTest, KeptAsideNotDeleted)
{
    AppendBytes(path, "anything");
    const std::string kept = Project::KeepJournalAside(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    // rfind with position 0 tests for a prefix.
    EXPECT_EQ(kept.rfind(path + ".kept-", 0), 0u);
    EXPECT_EQ(TestFiles::ReadBytes(kept), "anything");
}

TEST(JournalPlaceTest, TheStateFolderFollowsTheBaseDirectoryRules)
{
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied because the setenv calls below may invalidate the pointer from getenv; afterwards
    // savedState only tells whether the variable was set.
    const std::string restore = savedState ? savedState : "";
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(Project::StateFolder(), "/var/state/fieldloom");
    setenv("XDG_STATE_HOME", "relative/state", 1); // only an absolute path counts
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/u", 1);
    EXPECT_EQ(Project::StateFolder(), std::string(std::getenv("HOME")) + "/.local/state/fieldloom");
    const std::string a = Project::JournalPathForScript("/films/a/clip.vpy");
    const std::string b = Project::JournalPathForScript("/films/b/clip.vpy");
    // The scripts share a file name, so the difference has to come from their folders.
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("clip.vpy-", 0), 0u);
    if (savedState)
        setenv("XDG_STATE_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

} // namespace
