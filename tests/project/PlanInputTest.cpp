// The planner's input that the tool hands the IVTC filter: what it keeps of a document, its bytes
// back, and the tracker that keeps it up to date edit by edit.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "project/DocumentEditor.h"
#include "project/EditHistory.h"
#include "project/PlanInput.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"

namespace {

using nlohmann::json;
using Project::PlanInput;

TEST(PlanInputTest, KeepsEveryCodeAndTheMembersButTheNotes)
{
    // Five action entries, one per field: codes as integers, a whole float, a number above the
    // highest code and a text. The other three members show which of them are carried over.
    const json document{{Schema::kActionsKey, {0, 1, 3.0, 12, "2"}},
                        {Schema::kNotesKey, {"A", "B"}},
                        {Schema::kNoMatchKey, {{"3", Schema::kNoMatchNextValue}}},
                        {Schema::kGarbageKey, {{"a", 1}}}};
    const PlanInput input = Project::ExtractPlanInput(document);
    // The list keeps one entry per field. 3.0 is whole and gives 3, while 12 and the text "2" each
    // become kNotACode instead of being dropped, which would shift the codes after them.
    EXPECT_EQ(input.codes, (std::vector<uint8_t>{0, 1, 3, PlanInput::kNotACode, PlanInput::kNotACode}));
    // The action codes have moved into their own list and the notes are gone, so two of the four
    // members are left, with their values unchanged.
    EXPECT_EQ(input.members, (json{{Schema::kNoMatchKey, {{"3", Schema::kNoMatchNextValue}}},
                                   {Schema::kGarbageKey, {{"a", 1}}}}));

    // Without an array there is nothing to turn into codes: the member stays among the members and
    // the list of codes is empty.
    const json noArray{{Schema::kActionsKey, 7}};
    EXPECT_EQ(Project::ExtractPlanInput(noArray).members, noArray) << "action codes that are no array stay as they are";
    EXPECT_TRUE(Project::ExtractPlanInput(noArray).codes.empty());
}

TEST(PlanInputTest, ItsBytesGiveItBackAndDamagedOnesNothing)
{
    // The value is one character of two UTF-8 bytes, so the round trip also covers text outside
    // ASCII.
    const PlanInput input{{0, 1, 2, 3, PlanInput::kNotACode}, {{Schema::kGarbageKey, {{"b", "\xc3\xa9"}}}}};
    const std::string bytes = Project::EncodePlanInput(input);
    EXPECT_EQ(Project::DecodePlanInput(bytes), input);
    EXPECT_EQ(Project::DecodePlanInput(Project::EncodePlanInput({})), PlanInput{});

    // Damage shows in two ways, and a caller has to handle both: a wrong beginning or count gives
    // an empty result, while damaged members throw.
    EXPECT_FALSE(Project::DecodePlanInput("{}")) << "document text";
    EXPECT_FALSE(Project::DecodePlanInput(bytes.substr(0, 20))) << "codes cut short";
    std::string huge = bytes;
    // Byte 15 belongs to the count of codes. The count has to be held against the bytes that are
    // there before it is used for reading.
    huge[15] = '\x7f'; // a count far beyond the bytes
    EXPECT_FALSE(Project::DecodePlanInput(huge));
    // With just the last byte gone the codes still read whole, so the failure comes from the
    // members' text, as an exception.
    EXPECT_THROW(Project::DecodePlanInput(bytes.substr(0, bytes.size() - 1)), std::exception) << "members cut short";
    // The byte 0xFF occurs nowhere in valid UTF-8, so the members cannot be written as JSON text
    // and encoding throws.
    EXPECT_THROW(Project::EncodePlanInput({{}, {{Schema::kGarbageKey, "\xff"}}}), std::exception) << "invalid UTF-8";
}

// The name labels the history step as well as the failure messages. The edit goes through the
// editor, because that is what collects the changes the tracker is told about.
struct TrackedEdit {
    const char* name;
    std::function<void(Project::DocumentEditor&)> edit;
};

// Every kind of change, made, undone and redone: after each, the tracked input is the one a whole
// read of the document gives.
TEST(PlanInputTrackerTest, KeepsTheInputAReadOfTheWholeDocumentGives)
{
    // The edits build on one another: each is redone at the end of its round and stays in the
    // document. The two that overwrite the whole actions member therefore come last, since the
    // ones before need the 30 entries.
    const std::vector<TrackedEdit> edits = {
        {"an action code", [](auto& editor) { Project::SetAction(editor, 7, 4); }},
        {"an entry that is no code", [](auto& editor) { editor.SetElement(Schema::kActionsKey, 3, "x"); }},
        {"a note only", [](auto& editor) { editor.SetElement(Schema::kNotesKey, 2, "look"); }},
        {"a scene change", [](auto& editor) { Project::ToggleSceneChange(editor, 20); }},
        {"a no-match choice",
         [](auto& editor) { editor.SetKey(Schema::kNoMatchKey, "5", Schema::kNoMatchNextValue); }},
        {"codes and a member at once",
         [](auto& editor) {
             // Both calls use the same editor, so one history step carries a code and a member,
             // and the tracker gets them in a single call.
             Project::SetAction(editor, 11, 9);
             editor.SetMember(Schema::kGarbageKey, 3);
         }},
        {"an entry inserted", [](auto& editor) { editor.InsertElement(Schema::kActionsKey, 4, 2); }},
        {"an entry erased", [](auto& editor) { editor.EraseElement(Schema::kActionsKey, 0); }},
        {"the actions replaced", [](auto& editor) { editor.SetMember(Schema::kActionsKey, json::array({1, 2, 3})); }},
        {"the actions no array", [](auto& editor) { editor.SetMember(Schema::kActionsKey, 7); }},
    };
    json document{{Schema::kActionsKey, json::array()},
                  {Schema::kNotesKey, json::array()},
                  {Schema::kNoMatchKey, json::object()}};
    // Field 7 holds code 7 and field 11 holds code 1, so setting them to 4 and 9 is a real change
    // and not the toggle to 8 that an equal code would cause.
    for (int field = 0; field < 30; ++field) {
        document[Schema::kActionsKey].push_back(field % 10);
        document[Schema::kNotesKey].push_back("");
    }
    Project::PlanInputTracker tracker;
    Project::EditHistory history;
    // The tracker is asked once before it has heard of any change, so the rounds below start from
    // an input it already gave.
    EXPECT_EQ(tracker.Of(document), Project::ExtractPlanInput(document));
    for (const TrackedEdit& edit : edits) {
        Project::DocumentEditor editor(document);
        edit.edit(editor);
        history.Push({edit.name, 0, editor.TakeChanges()});
        // The editor's changes now belong to the history, so they are read back from there. The
        // document already holds the edit when the tracker hears of it.
        tracker.Changed(document, history.NextUndo()->changes);
        EXPECT_EQ(tracker.Of(document), Project::ExtractPlanInput(document)) << edit.name;
        const Project::EditStep* undone = history.Undo(document);
        // The tracker is told which changes were touched but not whether they were undone or
        // redone, so the document as it now stands has to settle the values.
        tracker.Changed(document, undone->changes);
        EXPECT_EQ(tracker.Of(document), Project::ExtractPlanInput(document)) << "undo of " << edit.name;
        const Project::EditStep* redone = history.Redo(document);
        tracker.Changed(document, redone->changes);
        EXPECT_EQ(tracker.Of(document), Project::ExtractPlanInput(document)) << "redo of " << edit.name;
    }

    // A document changed behind its back is read again once it is told to forget.
    document[Schema::kActionsKey] = json::array({4, 4});
    // The assignment above bypassed the editor, so there is no list of changes to pass on.
    tracker.Forget();
    EXPECT_EQ(tracker.Of(document), Project::ExtractPlanInput(document));
}

} // namespace
