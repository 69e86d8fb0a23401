// Recorded edits: each kind of edit, reverted and reapplied through its change list (also after the
// journal's round trip through JSON text), gives back exactly the document before and after it; the
// touched fields name what the edit changed; the undo history keeps the modified flag.
#include <algorithm>
#include <cctype>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/DocumentEditor.h"
#include "project/EditHistory.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/SceneCopy.h"
#include "project/Schema.h"

using namespace Schema;

namespace {

using nlohmann::json;

// The scene changes are stored out of order (20 before 7) and the no-match member already holds an
// entry for output frame 5, so the edits below meet unsorted data and have one entry to take away.
// A test that needs one scene over the whole clip must empty the scene changes first.
json Document(int fields)
{
    json document = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(document, 0, fields);
    document[kSceneChangesKey] = json::array({20, 7});
    document[kNoMatchKey]["5"] = kNoMatchNextValue;
    return document;
}

// Same text, so a number's type (signed, unsigned, float) counts as well as its value.
void ExpectIdentical(const json& actual, const json& expected)
{
    EXPECT_EQ(actual.dump(), expected.dump());
}

// One edit and what it should report. The touched ranges are half-open field ranges, so {12, 13}
// is field 12 alone; the flag after them is set where the change can't be narrowed to fields.
struct EditCase {
    const char* name;
    json start;
    std::function<void(Project::DocumentEditor&)> edit;
    Project::TouchedFields touched;
};

class RecordedEditTest : public ::testing::TestWithParam<EditCase> {};

TEST_P(RecordedEditTest, RevertsAndReappliesExactly)
{
    const EditCase& c = GetParam();
    // The editor changes the document it is given in place, so the case's start stays aside as the
    // state a revert must restore.
    json document = c.start;
    Project::DocumentEditor editor(document);
    c.edit(editor);
    // An edit without effect would leave an empty change list, and each comparison below would
    // then hold without proving anything.
    const json edited = document;
    ASSERT_NE(edited, c.start) << "the case must change something";
    const Project::ChangeList changes = editor.TakeChanges();

    // The list is recorded against the edited document, so Revert comes first. Apply then leaves
    // the document edited again, which is where the second round with the parsed list has to
    // begin.
    changes.Revert(document);
    ExpectIdentical(document, c.start);
    changes.Apply(document);
    ExpectIdentical(document, edited);

    // The journal's form, parsed from its text, does the same.
    const Project::ChangeList read = Project::ChangeList::FromJson(json::parse(changes.ToJson().dump()));
    read.Revert(document);
    ExpectIdentical(document, c.start);
    read.Apply(document);
    ExpectIdentical(document, edited);

    const Project::TouchedFields touched = changes.Touched();
    EXPECT_EQ(touched.all, c.touched.all);
    EXPECT_EQ(touched.ranges, c.touched.ranges);
}

// Takes the document by value, so each case gets its own. Passing nullptr stores a JSON null under
// the key; it does not erase the member.
json WithMember(json document, const char* key, json value)
{
    document[key] = std::move(value);
    return document;
}

// Without scene changes all three cycles form one scene. Field 1 is the only place where cycle 0
// differs from the others, so copying it must touch just fields 11 and 21.
json OneSceneWithField1Changed()
{
    json document = WithMember(Document(30), kSceneChangesKey, json::array());
    document[kActionsKey][1] = 4;
    return document;
}

// Edits of a single field report that field, while no-match and reviewed edits report the whole
// cycle of ten. No-match entries count output frames, four to a cycle: frame 9 is in cycle 2 (9 /
// 4), hence fields 20 to 30. Where the member is absent, null or not an array, the edit has to
// create or replace it as a whole, and the flag for everything is expected.
INSTANTIATE_TEST_SUITE_P(
    EveryKindOfEdit, RecordedEditTest,
    ::testing::Values(
        EditCase{"code", Document(30), [](auto& e) { Project::SetAction(e, 12, 5); }, {{{12, 13}}}},
        EditCase{"code past the end fills the cadence", Document(30), [](auto& e) { Project::SetAction(e, 33, 1); },
                 {{{30, 34}}}},
        EditCase{"code over a stored unsigned", WithMember(Document(30), kActionsKey, json::array({json(3u)})),
                 [](auto& e) { Project::SetAction(e, 0, 3); }, {{{0, 1}}}},
        EditCase{"note", Document(30), [](auto& e) { Project::SetNote(e, 3, "a longer note than eight bytes"); },
                 {{{3, 4}}}},
        EditCase{"scene change added", Document(30), [](auto& e) { Project::ToggleSceneChange(e, 11); }, {{{11, 12}}}},
        EditCase{"scene change removed", Document(30), [](auto& e) { Project::ToggleSceneChange(e, 20); },
                 {{{20, 21}}}},
        EditCase{"scene changes replaced", WithMember(Document(30), kSceneChangesKey, "junk"),
                 [](auto& e) { Project::ToggleSceneChange(e, 4); }, {{}, true}},
        EditCase{"F added", Document(30), [](auto& e) { Project::ToggleNoMatchHandling(e, 9); }, {{{20, 30}}}},
        EditCase{"F removed", Document(30), [](auto& e) { Project::ToggleNoMatchHandling(e, 5); }, {{{10, 20}}}},
        EditCase{"F when the member is missing", WithMember(Document(30), kNoMatchKey, nullptr),
                 [](auto& e) { Project::ToggleNoMatchHandling(e, 1); }, {{{0, 10}}, true}},
        EditCase{"cycle marked reviewed", WithMember(Document(30), kReviewedCyclesKey, json::array({0, 2})),
                 [](auto& e) { Project::SetReviewed(e, 1, true); }, {{{10, 20}}}},
        EditCase{"reviewed mark taken off", WithMember(Document(30), kReviewedCyclesKey, json::array({0, 2})),
                 [](auto& e) { Project::SetReviewed(e, 2, false); }, {{{20, 30}}}},
        EditCase{"first reviewed mark", Document(30), [](auto& e) { Project::SetReviewed(e, 1, true); }, {{}, true}},
        EditCase{"T", OneSceneWithField1Changed(), [](auto& e) { Project::CopyCycleOverScene(e, 0, 30); },
                 {{{11, 12}, {21, 22}}}},
        EditCase{"a document member", Document(30),
                 [](auto& e) { e.SetMember("field_order", json::object({{"top", true}})); }, {{}, true}}),
    [](const ::testing::TestParamInfo<EditCase>& param) {
        std::string name = param.param.name;
        // GoogleTest accepts only letters, digits and underscores in parameter names, so "F added"
        // becomes "F_added". The cast keeps isalnum defined for negative char values.
        for (char& c : name)
            c = std::isalnum(static_cast<unsigned char>(c)) ? c : '_';
        return name;
    });

TEST(DocumentEditorTest, WritingTheValueAlreadyThereRecordsNothing)
{
    json document = Document(10);
    Project::DocumentEditor editor(document);
    Project::SetNote(editor, 0, "A");
    // Ten fields are a single cycle, so the copy has no other cycle to change.
    Project::CopyCycleOverScene(editor, 0, 10);
    EXPECT_TRUE(editor.Changes().Empty());
}

TEST(DocumentEditorTest, AChangedEntryCostsOneSmallRecord)
{
    // A T over a long scene: the record is about the changed entries, not a copy of the arrays.
    json document = Document(100'000);
    // One scene must span all 10,000 cycles, or the copy would stop at the first scene change.
    document[kSceneChangesKey] = json::array();
    Project::DocumentEditor editor(document);
    Project::SetAction(editor, 0, 4);
    Project::SetNote(editor, 0, "B");
    Project::CopyCycleOverScene(editor, 0, 100'000);
    // Two records come from the direct edits of field 0, its code and its note. The copy adds two
    // for each of the other 9,999 cycles: 2 + 19,998 = 20,000.
    EXPECT_EQ(editor.Changes().Size(), 2u * 10'000);
}

TEST(ChangeListTest, AMalformedJournalListIsRefused)
{
    // Among these are an object in place of the list, a record with a single element, and a record
    // with text where the others have a number.
    const json lists[] = {json::object(), json::array({json::array({0})}),
                          json::array({json::array({9, kNotesKey, 0, 3, nullptr, nullptr})}),
                          json::array({json::array({3, kNotesKey, 1, 3, 1, 2})}),
                          json::array({json::array({0, kNotesKey, "x", 3, 1, 2})})};
    for (const json& list : lists) {
        SCOPED_TRACE(list.dump());
        EXPECT_THROW(Project::ChangeList::FromJson(list), std::runtime_error);
    }
}

TEST(ChangeListTest, AListThatDoesNotFitTheDocumentRaisesInsteadOfWriting)
{
    json document = Document(10);
    Project::DocumentEditor editor(document);
    Project::SetAction(editor, 9, 1);
    const Project::ChangeList changes = editor.TakeChanges();
    // The recorded change is at index 9, but this document ends at field 4, so there is no entry
    // to put it in.
    json shorter = Document(5);
    EXPECT_THROW(changes.Apply(shorter), std::runtime_error);
}

// Changes the document right away and returns the record of it; pushing the step afterwards only
// has to store it. Field 12 with code 5 gives the name "code 5" and cycle 1 (12 / 10).
Project::EditStep Step(json& document, int field, int code)
{
    Project::DocumentEditor editor(document);
    Project::SetAction(editor, field, code);
    return {"code " + std::to_string(code), field / Schema::kFieldsPerCycle, editor.TakeChanges()};
}

TEST(EditHistoryTest, ModifiedFollowsTheSavedStateAcrossUndoAndRedo)
{
    json document = Document(30);
    const json opened = document;
    Project::EditHistory history;
    EXPECT_FALSE(history.IsModified());
    EXPECT_EQ(history.NextUndo(), nullptr);

    history.Push(Step(document, 1, 4));
    history.Push(Step(document, 12, 5));
    EXPECT_TRUE(history.IsModified());
    history.MarkSaved();
    const json saved = document;
    EXPECT_FALSE(history.IsModified());

    // Undo past the save: modified; redo back to it: clean again.
    ASSERT_NE(history.Undo(document), nullptr);
    EXPECT_TRUE(history.IsModified());
    EXPECT_EQ(history.NextRedo()->name, "code 5");
    EXPECT_EQ(history.NextRedo()->cycle, 1);
    ASSERT_NE(history.Undo(document), nullptr);
    // Both steps are undone by now. Undo and Redo return null when there is nothing left to move
    // to, and the document stays as it was.
    EXPECT_EQ(history.Undo(document), nullptr);
    ExpectIdentical(document, opened);
    history.Redo(document);
    history.Redo(document);
    EXPECT_EQ(history.Redo(document), nullptr);
    ExpectIdentical(document, saved);
    EXPECT_FALSE(history.IsModified());
}

TEST(EditHistoryTest, ANewEditDropsTheRedoBranchAndTheSavedStateOnIt)
{
    json document = Document(30);
    Project::EditHistory history;
    history.Push(Step(document, 1, 4));
    history.MarkSaved();
    history.Undo(document);
    // The history is one step long again, as it was when saved, but with another edit. Comparing
    // step counts alone would wrongly report the document as saved.
    history.Push(Step(document, 2, 6));
    EXPECT_EQ(history.NextRedo(), nullptr);
    EXPECT_EQ(history.StepCount(), 1u);
    history.Undo(document);
    EXPECT_TRUE(history.IsModified()) << "the saved state is gone with the dropped branch";

    // Clearing also forgets the lost saved state, so the present document counts as unmodified
    // from here on.
    history.Clear();
    EXPECT_FALSE(history.IsModified());
    EXPECT_EQ(history.NextUndo(), nullptr);
}

// What is made for one document state (an analysis) is matched to it by the revision: every state the
// history leads to has its own, also when an undo and a new edit give the same number of steps, and a
// history that replaces another one (a recovery) starts from a number of its own too.
TEST(EditHistoryTest, EveryDocumentStateHasARevisionOfItsOwn)
{
    json document = Document(30);
    Project::EditHistory history;
    std::vector<uint64_t> revisions{history.Revision()};
    history.Push(Step(document, 1, 4));
    revisions.push_back(history.Revision());
    history.Undo(document);
    // Undo brings back the opened document's content, yet a new number is expected, not the one
    // from the start.
    revisions.push_back(history.Revision());
    history.Push(Step(document, 1, 6)); // as many steps as after the first edit, another document
    revisions.push_back(history.Revision());
    history.Undo(document);
    revisions.push_back(history.Revision());
    history.Redo(document);
    revisions.push_back(history.Revision());
    history.Clear();
    revisions.push_back(history.Revision());
    // A new history must not begin at a number that another one has already used, so numbering
    // from a fixed start in each history would fail here.
    const Project::EditHistory replacement;
    revisions.push_back(replacement.Revision());

    std::vector<uint64_t> sorted = revisions;
    std::sort(sorted.begin(), sorted.end());
    // Sorting puts equal numbers side by side, so finding no equal neighbours proves that all
    // eight differ.
    EXPECT_EQ(std::adjacent_find(sorted.begin(), sorted.end()), sorted.end()) << ::testing::PrintToString(revisions);

    // Saving changes the modified flag, not the document.
    const uint64_t before = history.Revision();
    history.MarkSaved();
    EXPECT_EQ(history.Revision(), before);
}

} // namespace
