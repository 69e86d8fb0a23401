// A crash journal from anywhere, as recovery goes through it: read it, replay it onto the saved
// project, undo and redo what it replayed, write its records again and read them back, save the
// project and read it back. Any journal may be refused, with an exception; nothing may crash, and
// one that replays must leave only values the tool's edits write, keep the script path, and give a
// project that saves and reads back unchanged.
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "project/EditRules.h"
#include "project/Journal.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"

namespace {

using nlohmann::json;
using FuzzSupport::Require;

// Every member an edit may write holds, as a whole, a value the edits could have left there.
void RequireEditableMembersValid(const json& document, int64_t fields)
{
    for (const char* member : {Schema::kActionsKey, Schema::kNotesKey, Schema::kSceneChangesKey, Schema::kNoMatchKey,
                               Schema::kAssumedFieldOrderKey, Schema::kVideoRangesKey, Schema::kPresetsKey}) {
        const auto found = document.find(member);
        Require(Project::ImpossibleEdit(Project::ChangeList::Kind::SetMember, member, "",
                                        found == document.end() ? nullptr : &*found, fields)
                    .empty());
    }
}

// The records written again by the journal's own writer.
std::string Rewritten(const Project::JournalContents& contents)
{
    const std::string path = FuzzSupport::Folder().File("rewritten.journal");
    ::unlink(path.c_str());
    {
        Project::JournalWriter writer;
        writer.Open(path, contents.header);
        for (const Project::JournalRecord& record : contents.records) {
            switch (record.kind) {
            case Project::JournalRecord::Kind::Step:
                writer.AppendStep(record.step);
                break;
            case Project::JournalRecord::Kind::Undo:
                writer.AppendUndo(record.step);
                break;
            case Project::JournalRecord::Kind::Redo:
                writer.AppendRedo(record.step);
                break;
            }
        }
    }
    return path;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    Project::JournalContents contents;
    try {
        contents = Project::ParseJournal(input);
    } catch (const std::exception&) {
        return 0;
    }
    // The saved project the journal is replayed onto: a new one for its script, of a clip no longer
    // than a fuzzer's inputs can reach.
    const int fields = static_cast<int>(contents.header.fields < 0 ? 0 : contents.header.fields % 400);
    contents.header.fields = fields;
    // Reading brought each record's cycle within the header's clip; recovery takes only a journal of
    // the clip it opens, so the records are brought within the clip they are now replayed onto.
    for (Project::JournalRecord& record : contents.records)
        record.step.cycle = Project::CycleWithinClip(record.step.cycle, fields);
    json saved = Project::CreateDocument(contents.header.script);
    Project::AppendDefaultCadence(saved, 0, fields);
    json document = saved;
    Project::EditHistory history;
    try {
        Project::ReplayJournal(contents, document, history);
    } catch (const std::exception&) {
        return 0;
    }
    RequireEditableMembersValid(document, fields);
    Require(document[Schema::kGarbageKey] == saved[Schema::kGarbageKey]);
    for (const Project::JournalRecord& record : contents.records)
        Require(record.step.cycle >= 0 && record.step.cycle <= fields / Schema::kFieldsPerCycle);

    // The replayed history fits the document it made, both ways.
    const json replayed = document;
    constexpr auto verify = Project::ChangeList::Verify::Yes;
    // Back to the start and forward again to where the replay left it (steps undone at its end stay
    // undone).
    int undone = 0;
    while (history.Undo(document, verify))
        ++undone;
    for (int step = 0; step < undone; ++step)
        Require(history.Redo(document, verify) != nullptr);
    Require(document == replayed);

    // Written again, the records read back and replay to the same document (a writer given no record
    // writes no file: a journal of nothing is not kept).
    if (!contents.records.empty()) {
        json again = saved;
        Project::EditHistory againHistory;
        Require(Project::ReplayJournal(Project::ReadJournal(Rewritten(contents)), again, againHistory)
                == static_cast<int>(contents.records.size()));
        Require(again == replayed);
    }

    const std::string savedPath = FuzzSupport::Folder().File("saved.ivtc");
    Project::WriteProjectFile(savedPath, replayed);
    json readBack = Project::ReadProjectFile(savedPath);
    const Project::DocumentRelease release(readBack);
    Require(readBack == replayed);
    return 0;
}
