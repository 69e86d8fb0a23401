// The crash journal on its own: what is written reads back and replays to the same document, a
// record cut short by a crash is left out, and a journal that is not one of this project's, or cannot
// be read, is refused with its reason.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "project/DocumentEditor.h"
#include "project/Journal.h"
#include "project/FieldOrder.h"
#include "project/Presets.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/VideoRanges.h"
#include "project/SceneCopy.h"
#include "project/Schema.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/FuzzSeeds.h"
#include "tests/rig/ScratchFolder.h"

namespace {

using nlohmann::json;

// Builds an equal document on every call, so tests also use it for what a document was before its
// edits. Its 40 fields match the count in the fixture's header.
json Document()
{
    json document = Project::CreateDocument("/films/clip.vpy");
    Project::AppendDefaultCadence(document, 0, 40);
    return document;
}

// Runs one edit on the document in place and gives back what was recorded as a step. The document
// already holds the change, so callers put the step in a history or a journal without applying it
// again. The step's cycle is a fixed 2, whatever the edit touches.
Project::EditStep Edit(json& document, const std::string& name, const std::function<void(Project::DocumentEditor&)>& edit)
{
    Project::DocumentEditor editor(document);
    edit(editor);
    return {name, 2, editor.TakeChanges()};
}

// The journal as it is now, also a seed of the journal's fuzz target.
Project::JournalContents ReadAndSeed(const std::string& path)
{
    // The bytes are read before the journal is parsed, so a journal that ReadJournal refuses with
    // an exception is saved as a seed as well.
    const std::string bytes = TestFiles::ReadBytes(path);
    // Leaves out big files, such as the journals with a million nested brackets below.
    if (bytes.size() <= 16 * 1024)
        FuzzSeeds::Save("Journal", bytes);
    return Project::ReadJournal(path);
}

void AppendBytes(const std::string& path, const std::string& bytes)
{
    // Append mode creates the file if there is none. The temporary stream closes at the end of the
    // statement, so the bytes are there when the caller reads.
    std::ofstream(path, std::ios::binary | std::ios::app) << bytes;
}

// Each test gets a new fixture and with it a new folder object. The folder is declared before the
// path because members are initialised in this order and the path is made from it.
class JournalTest : public ::testing::Test {
protected:
    TestRig::ScratchFolder folder;
    const std::string path = folder.Path("clip.ivtc.journal");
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
            // The step goes into the history first; NextUndo then gives the step just pushed, so
            // history and journal hold the same one.
            history.Push(Edit(document, "code", [field](auto& e) { Project::SetAction(e, field, 5); }));
            journal.AppendStep(*history.NextUndo());
        }
        history.Push(Edit(document, "T", [](auto& e) { Project::CopyCycleOverScene(e, 10, 40); }));
        journal.AppendStep(*history.NextUndo());
        // An undo or redo adds a record and takes none away: two codes, T, undo, redo and undo
        // make the six records counted below.
        journal.AppendUndo(*history.Undo(document));
        journal.AppendRedo(*history.Redo(document));
        journal.AppendUndo(*history.Undo(document));
    }

    const Project::JournalContents contents = ReadAndSeed(path);
    EXPECT_EQ(contents.header.script, header.script);
    EXPECT_EQ(contents.header.fields, 40);
    EXPECT_FALSE(contents.tornTail);
    json replayed = saved;
    Project::EditHistory replayedHistory;
    EXPECT_EQ(Project::ReplayJournal(contents, replayed, replayedHistory), 6);
    // Comparing the text is stricter than comparing the values: 5 and 5.0 are equal as json but
    // are written differently.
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
    const json saved = document;
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        journal.AppendUndo(*history.Undo(document));
    }
    json replayed = saved;
    // The new history knows no step to undo, so the undo must work from the changes in its own
    // record.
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
    // The size once the writer is closed: the header and one whole record. validBytes must equal
    // it, as that is the length Reopen is given to cut the file to.
    const auto complete = std::filesystem::file_size(path);
    AppendBytes(path, R"({"kind":"edit","name":"code","cyc)");

    const Project::JournalContents contents = Project::ReadJournal(path);
    EXPECT_TRUE(contents.tornTail);
    EXPECT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.validBytes, complete);
}

TEST_F(JournalTest, AnUnreadableJournalIsRefusedWithItsReason)
{
    const std::string good = json{{"fieldloom_journal", 1}, {"script", "/films/clip.vpy"}, {"fields", 40}}.dump() + "\n";
    // The newline tells two header faults apart: a whole line without the field count is
    // incomplete, a line that never ends is cut short. In the last case the bad line has a record
    // after it, so it cannot be the torn end left by a crash, and the whole journal is refused.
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
    // A journal past the limit (a sparse file, so the test costs no disk) is refused for its size,
    // having read no more than the limit.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << good;
    // Growing the file adds zeros without writing them. The good header in front makes sure that
    // the size is what gets refused, not the header.
    std::filesystem::resize_file(path, Project::kJournalLimit + 4096);
    try {
        Project::ReadJournal(path);
        ADD_FAILURE() << "read without an error";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("larger than 256 MiB"), std::string::npos) << error.what();
    }
}

TEST_F(JournalTest, AJournalOfAnotherProjectIsNamedAsSuch)
{
    EXPECT_EQ(Project::JournalMismatch(header, "/films/clip.vpy", 40), "");
    EXPECT_NE(Project::JournalMismatch(header, "/films/other.vpy", 40).find("other.vpy"), std::string::npos);
    EXPECT_NE(Project::JournalMismatch(header, "/films/clip.vpy", 50).find("40 fields"), std::string::npos);

    // A change that does not fit the document is refused, and the document is the caller's copy.
    json shorter = Project::CreateDocument("/films/clip.vpy");
    json longer = Document();
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        // Field 30 has a code here but not in the shorter document, which was made without a
        // cadence, so the replay finds no element to change and throws.
        journal.AppendStep(Edit(longer, "code", [](auto& e) { Project::SetAction(e, 30, 4); }));
    }
    Project::EditHistory history;
    EXPECT_THROW(Project::ReplayJournal(Project::ReadJournal(path), shorter, history), std::runtime_error);
}

// A journal from elsewhere, or one made by hand to do harm, is refused as a whole with a short reason
// that quotes none of its text: by the reading (too deep for the project file's limits) or by the
// replay (a value no edit writes, a member no edit changes, a value it does not find in the document).
TEST_F(JournalTest, AHostileOrForeignJournalIsRefusedAsAWhole)
{
    const std::string deep = std::string(1'000'000, '[') + std::string(1'000'000, ']');
    const std::string deepish = std::string(4'000, '[') + std::string(4'000, ']');
    // 100 levels are within the reader's limit of 256, so this value reaches the replay and must
    // be refused there.
    const std::string nested = std::string(100, '[') + std::string(100, ']');
    // A record line of the given changes, each [kind, member, where, presence, before, after];
    // "@deep@" in the text stands for a nested value the library could not build to write.
    const auto edit = [](const json& changes, const std::string& deepValue = "", const char* kind = "edit") {
        std::string line = json{{"kind", kind}, {"name", "x"}, {"cycle", 0}, {"changes", changes}}.dump();
        // The placeholder is found with its quotes, 8 characters in all, so bare brackets take the
        // place of the whole text value.
        if (const std::size_t at = line.find("\"@deep@\""); at != std::string::npos)
            line.replace(at, 8, deepValue);
        return line + "\n";
    };
    using Kind = Project::ChangeList::Kind;
    // Makes a list of one change. In the cases below a presence of 1 goes with a before alone (an
    // erase), 2 with an after alone (an insert or a new key) and 3 with both; the absent side is
    // null.
    const auto change = [](Kind kind, const char* member, json where, int presence, json before, json after) {
        return json::array({json::array({static_cast<int>(kind), member, std::move(where), presence, std::move(before),
                                         std::move(after)})});
    };
    const auto setMember = [&](const char* member, json before, json after) {
        return change(Kind::SetMember, member, 0, 3, std::move(before), std::move(after));
    };
    // The replay checks the before, so this record relies on the default cadence having code 3 at
    // field 3.
    const std::string good = edit(change(Kind::SetElement, Schema::kActionsKey, 3, 3, 3, 5));
    const json saved = Document();
    struct Case {
        const char* name;
        std::string records;
        const char* reason;
    };
    // The records nested too deep have a good one after them, so they are not the last record and
    // cannot be left out as torn. Code 99 comes with the true before, 3, so that only its after
    // can be refused, while the case about the before gives 7 for a code that is 3.
    const Case cases[] = {
        {"a change list nested a million deep", edit("@deep@", deep) + good, "nested deeper than 256 levels"},
        {"a value nested a million deep", edit(setMember(Schema::kNotesKey, json::array(), "@deep@"), deep) + good,
         "nested deeper"},
        {"a value nested 4,000 deep", edit(setMember(Schema::kNotesKey, json::array(), "@deep@"), deepish) + good,
         "nested deeper"},
        {"a nested value within the limits", edit(setMember(Schema::kNotesKey, json::array(), "@deep@"), nested),
         "no edit of Fieldloom"},
        {"an erase of an element of an empty array",
         edit(change(Kind::EraseElement, Schema::kSceneChangesKey, 0, 1, 5, nullptr)), "which has 0"},
        {"a before that is not the document's", edit(change(Kind::SetElement, Schema::kActionsKey, 3, 3, 7, 5)),
         "does not find the value"},
        {"another project's note", edit(change(Kind::SetElement, Schema::kNotesKey, 4, 3, "Q", "A")),
         "does not find the value"},
        {"an undo of a value the document does not hold",
         edit(change(Kind::SetElement, Schema::kActionsKey, 3, 3, 1, 4), "", "undo"), "does not find the value"},
        {"the script path rewritten",
         edit(setMember(Schema::kGarbageKey, saved[Schema::kGarbageKey], {{Schema::kScriptFileKey, "/etc/passwd"}})),
         "which no edit of Fieldloom changes"},
        {"the codes turned into a string", edit(setMember(Schema::kActionsKey, saved[Schema::kActionsKey], "codes")),
         "a value into"},
        {"code 99", edit(change(Kind::SetElement, Schema::kActionsKey, 3, 3, 3, 99)), "an element into"},
        {"code -7", edit(change(Kind::SetElement, Schema::kActionsKey, 3, 3, 3, -7)), "an element into"},
        {"a scene change past the clip", edit(change(Kind::InsertElement, Schema::kSceneChangesKey, 0, 2, nullptr, 4000)),
         "an element into"},
        {"a no-match key that names no frame",
         edit(change(Kind::SetKey, Schema::kNoMatchKey, "x", 2, nullptr, Schema::kNoMatchNextValue)), "a key into"},
        {"a field order no edit writes", edit(setMember(Schema::kAssumedFieldOrderKey, nullptr, "sideways")),
         "a value into"},
        {"a good record before a bad one", good + edit(change(Kind::SetElement, Schema::kActionsKey, 4, 3, 8, 99)),
         "record 2"},
    };
    const std::string headerLine = json{{"fieldloom_journal", 1}, {"script", header.script}, {"fields", header.fields}}.dump() + "\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::ofstream(path, std::ios::binary | std::ios::trunc) << headerLine << c.records;
        json document = saved;
        Project::EditHistory history;
        try {
            // Reading and replay share one try because the cases differ in which of them refuses.
            Project::ReplayJournal(ReadAndSeed(path), document, history);
            ADD_FAILURE() << "replayed";
        } catch (const std::runtime_error& error) {
            const std::string message = error.what();
            EXPECT_NE(message.find(c.reason), std::string::npos) << message;
            // A record here can hold two million brackets, so a message that quoted it in full
            // would be far longer.
            EXPECT_LT(message.size(), 200u) << "no record is quoted";
        }
    }
    // The good record on its own is replayed.
    std::ofstream(path, std::ios::binary | std::ios::trunc) << headerLine << good;
    json document = saved;
    Project::EditHistory history;
    // Shows that the record added to some of the bad ones is accepted by itself and was not the
    // cause of their refusal.
    EXPECT_EQ(Project::ReplayJournal(Project::ReadJournal(path), document, history), 1);
    EXPECT_EQ(Project::ActionCode(document, 3), 5);
}

TEST_F(JournalTest, EveryEditOfTheToolReplaysAndUndoes)
{
    // Each edit function, on a document whose members a hand-edited file left of the wrong kind, is
    // journalled, undone and redone; the journal replays to the same document.
    json saved = Document();
    // A string and a number stand where the edits expect a list and an object. An edit has to
    // replace the whole member, and its change must hold the old value so that it can be undone
    // and replayed.
    saved[Schema::kSceneChangesKey] = "not a list";
    saved[Schema::kNoMatchKey] = 7;
    // The order counts: the preset must exist before it is given frames, as an unknown name
    // creates none, and it is removed last.
    const std::pair<const char*, std::function<void(Project::DocumentEditor&)>> edits[] = {
        {"code", [](auto& e) { Project::SetAction(e, 3, 5); }},
        {"note", [](auto& e) { Project::SetNote(e, 4, "a longer note than eight bytes"); }},
        {"scene change", [](auto& e) { Project::ToggleSceneChange(e, 20); }},
        {"no match", [](auto& e) { Project::ToggleNoMatchHandling(e, 5); }},
        {"no match choice", [](auto& e) { Project::CycleNoMatchChoice(e, 5); }},
        {"field order", [](auto& e) { Project::SetAssumedFieldOrder(e, false); }},
        {"video cycles", [](auto& e) { Project::SetVideoCycles(e, {1, 2}, true); }},
        {"reviewed", [](auto& e) { Project::SetReviewed(e, 2, true); }},
        {"preset", [](auto& e) { Project::SetPresetPython(e, "deband", "clip = clip"); }},
        {"preset frames", [](auto& e) { Project::SetPresetFrames(e, "deband", {0, 7}, true); }},
        {"scene copy", [](auto& e) { Project::CopyCycleOverScene(e, 10, 40); }},
        {"preset removed", [](auto& e) { Project::RemovePreset(e, "deband"); }},
    };
    json document = saved;
    Project::EditHistory history;
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        for (const auto& [name, edit] : edits) {
            history.Push(Edit(document, name, edit));
            journal.AppendStep(*history.NextUndo());
        }
        // Takes back the removal, the scene copy and the preset's frames; the redo then puts the
        // scene's turn back one step, to the frames. The replay counts 12 edits, 3 undos and 1
        // redo, 16 in all.
        for (int i = 0; i < 3; ++i)
            journal.AppendUndo(*history.Undo(document));
        journal.AppendRedo(*history.Redo(document));
    }
    json replayed = saved;
    Project::EditHistory replayedHistory;
    EXPECT_EQ(Project::ReplayJournal(ReadAndSeed(path), replayed, replayedHistory), 16);
    EXPECT_EQ(replayed, document);
}

TEST_F(JournalTest, ARecordsCycleIsBroughtWithinTheClip)
{
    const std::string headerLine = json{{"fieldloom_journal", 1}, {"script", header.script}, {"fields", 40}}.dump() + "\n";
    // Written as text to get cycles outside the clip: the largest 32-bit int, a negative number
    // and 1e300, which no int can hold. They become 4, 0 and 4, and the records are kept rather
    // than refused.
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        << headerLine << R"({"kind":"edit","name":"x","cycle":2147483647,"changes":[]})" "\n"
        << R"({"kind":"edit","name":"x","cycle":-5,"changes":[]})" "\n"
        << R"({"kind":"edit","name":"x","cycle":1e300,"changes":[]})" "\n";
    const Project::JournalContents contents = Project::ReadJournal(path);
    ASSERT_EQ(contents.records.size(), 3u);
    EXPECT_EQ(contents.records[0].step.cycle, 4) << "40 fields: cycles 0 to 4";
    EXPECT_EQ(contents.records[1].step.cycle, 0);
    EXPECT_EQ(contents.records[2].step.cycle, 4);
}

TEST_F(JournalTest, NeverWrittenOrReadThroughALink)
{
    // A link planted at the journal's name, to nowhere or to a file of the user: the journal is not
    // opened, nothing is created where the link leads, and the file it names is left as it was.
    folder.AddFile("victim.txt", "the user's file");
    const std::string dangling = folder.Path("dangling.journal");
    const std::string toVictim = folder.Path("victim.journal");
    // The target does not exist, so opening through the link would create it.
    ASSERT_EQ(symlink(folder.Path("created-elsewhere").c_str(), dangling.c_str()), 0);
    ASSERT_EQ(symlink(folder.Path("victim.txt").c_str(), toVictim.c_str()), 0);
    for (const std::string& link : {dangling, toVictim}) {
        SCOPED_TRACE(link);
        Project::JournalWriter journal;
        // Open does not fail yet; the file is only touched with the first record, so the refusal
        // comes from AppendStep.
        journal.Open(link, header);
        try {
            journal.AppendStep({"code", 0, {}});
            ADD_FAILURE() << "written";
        } catch (const std::runtime_error& error) {
            EXPECT_NE(std::string(error.what()).find("symbolic link"), std::string::npos) << error.what();
        }
        EXPECT_FALSE(journal.IsOpen());
        // Reopening cuts the file to the length given. Followed through the link with 0, it would
        // empty the user's file.
        EXPECT_THROW(journal.Reopen(link, header, 0), std::runtime_error) << "nor cut short through it";
        EXPECT_THROW(Project::ReadJournal(link), std::runtime_error);
    }
    EXPECT_FALSE(std::filesystem::exists(folder.Path("created-elsewhere")));
    EXPECT_EQ(TestFiles::ReadBytes(folder.Path("victim.txt")), "the user's file");
}

TEST_F(JournalTest, OneWriterAtATimeAndNothingLostUntilItsTurn)
{
    json document = Document();
    Project::JournalWriter first;
    Project::JournalWriter second;
    first.Open(path, header);
    first.AppendStep(Edit(document, "code", [](auto& e) { Project::SetAction(e, 1, 4); }));
    EXPECT_TRUE(Project::JournalInUse(path));

    json other = Document();
    // Passes even though the first writer holds the path, as nothing is claimed before the first
    // record.
    second.Open(path, header);
    try {
        second.AppendStep(Edit(other, "code", [](auto& e) { Project::SetAction(e, 2, 6); }));
        ADD_FAILURE() << "two writers";
    } catch (const std::runtime_error& error) {
        EXPECT_NE(std::string(error.what()).find("another Fieldloom window"), std::string::npos) << error.what();
    }
    // The refused step is kept in memory, so the caller need not give it again.
    EXPECT_TRUE(second.HasUnwritten());
    EXPECT_EQ(Project::ReadJournal(path).records.size(), 1u) << "the first writer's journal is untouched";

    // The first one's edits are saved: its journal goes, and the second writes all it kept.
    first.Remove();
    EXPECT_FALSE(std::filesystem::exists(path));
    // The path is free now, so this one call writes the kept step and then the new one, which
    // makes the two records below.
    second.AppendStep(Edit(other, "code", [](auto& e) { Project::SetAction(e, 3, 0); }));
    EXPECT_FALSE(second.HasUnwritten());
    const Project::JournalContents contents = Project::ReadJournal(path);
    ASSERT_EQ(contents.records.size(), 2u);
    json replayed = Document();
    Project::EditHistory history;
    Project::ReplayJournal(contents, replayed, history);
    EXPECT_EQ(replayed, other);
}

TEST_F(JournalTest, AJournalFoundAtThePathIsSetAsideBeforeTheFirstRecord)
{
    json earlier = Document();
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        journal.AppendStep(Edit(earlier, "code", [](auto& e) { Project::SetAction(e, 1, 4); }));
    }
    const std::string bytes = TestFiles::ReadBytes(path);
    json document = Document();
    Project::JournalWriter journal;
    // Opened as new, not with Reopen, so the journal already there is not continued: the first
    // record moves it to another name and begins a new file.
    journal.Open(path, header);
    journal.AppendStep(Edit(document, "code", [](auto& e) { Project::SetAction(e, 5, 0); }));
    const std::optional<std::string> kept = journal.TakeSetAside();
    ASSERT_TRUE(kept);
    EXPECT_EQ(TestFiles::ReadBytes(*kept), bytes);
    EXPECT_EQ(Project::ReadJournal(path).records.size(), 1u);
    // Taking the name clears it, so a caller that asks after each step hears of it once.
    EXPECT_FALSE(journal.TakeSetAside()) << "said once";
}

TEST_F(JournalTest, ReopeningCutsOffTheTornRecordAndGoesOn)
{
    json document = Document();
    {
        Project::JournalWriter journal;
        journal.Open(path, header);
        journal.AppendStep(Edit(document, "code", [](auto& e) { Project::SetAction(e, 1, 4); }));
    }
    AppendBytes(path, R"({"kind":"edit","na)");
    const Project::JournalContents torn = Project::ReadJournal(path);
    ASSERT_TRUE(torn.tornTail);
    {
        Project::JournalWriter journal;
        // validBytes from the read is where the torn record begins. Without the cut, the next
        // record would be written onto the end of the broken line and be unreadable with it.
        journal.Reopen(path, torn.header, torn.validBytes);
        journal.AppendStep(Edit(document, "code", [](auto& e) { Project::SetAction(e, 2, 4); }));
    }
    const Project::JournalContents contents = Project::ReadJournal(path);
    EXPECT_FALSE(contents.tornTail);
    EXPECT_EQ(contents.records.size(), 2u);
}

TEST_F(JournalTest, AFolderThatCannotBeMadeIsNamedInTheReason)
{
    // A plain file called state makes it impossible to create a folder below it, and the system's
    // reason is then "Not a directory".
    folder.AddFile("state", "a file where the state folder would be");
    Project::JournalWriter journal;
    journal.Open(folder.Path("state/fieldloom/clip.vpy.journal"), header);
    try {
        journal.AppendStep({"code", 0, {}});
        ADD_FAILURE() << "written";
    } catch (const std::runtime_error& error) {
        EXPECT_EQ(std::string(error.what()), "cannot create the folder " + folder.Path("state/fieldloom") + ": Not a directory");
    }
}

TEST_F(JournalTest, KeptAsideNotDeleted)
{
    // The content is no valid journal, and it must still be kept byte for byte.
    AppendBytes(path, "anything");
    const std::string kept = Project::KeepJournalAside(path);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(kept.rfind(path + ".kept-", 0), 0u);
    EXPECT_EQ(TestFiles::ReadBytes(kept), "anything");
}

TEST(JournalPlaceTest, TheStateFolderFollowsTheBaseDirectoryRules)
{
    const char* savedState = std::getenv("XDG_STATE_HOME");
    // Copied at once because the setenv below may overwrite or free what getenv pointed to. The
    // pointer itself is used later only to tell whether the variable was set at all.
    const std::string restore = savedState ? savedState : "";
    setenv("XDG_STATE_HOME", "/var/state", 1);
    EXPECT_EQ(Project::StateFolder(), "/var/state/fieldloom");
    setenv("XDG_STATE_HOME", "relative/state", 1); // only an absolute path counts
    // HOME keeps its own value, or becomes /home/u where it is unset, so the fallback has a folder
    // to start from.
    setenv("HOME", std::getenv("HOME") ? std::getenv("HOME") : "/home/u", 1);
    EXPECT_EQ(Project::StateFolder(), std::string(std::getenv("HOME")) + "/.local/state/fieldloom");
    const std::string a = Project::JournalPathForScript("/films/a/clip.vpy");
    const std::string b = Project::JournalPathForScript("/films/b/clip.vpy");
    // Both scripts have the same file name, so what follows "clip.vpy-" has to differ with the
    // folder, or the two would share a journal.
    EXPECT_NE(a, b);
    EXPECT_EQ(std::filesystem::path(a).filename().string().rfind("clip.vpy-", 0), 0u);
    // The environment belongs to the whole process, so later tests would see the changed value. A
    // variable that was unset is unset again, as an empty one is not the same.
    if (savedState)
        setenv("XDG_STATE_HOME", restore.c_str(), 1);
    else
        unsetenv("XDG_STATE_HOME");
}

} // namespace
