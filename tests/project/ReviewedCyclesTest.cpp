// The reviewed mark in the document: tolerant reads of old and hand-edited files, the one edit that
// keeps the list ascending and undoes as one step, and what a journal may write into it.
#include <cstdint>
#include <vector>

#include <gtest/gtest.h>

#include "project/DocumentEditor.h"
#include "project/EditRules.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"

namespace {

using nlohmann::json;
using Schema::kReviewedCyclesKey;

// Each case overwrites the whole member and reads it for a clip of 10 cycles, so 9 is the highest
// mark that can come through; a bad member or element drops out without an error.
TEST(ReviewedCycles, OldAndHandEditedDocumentsRead)
{
    struct Case {
        const char* name;
        json member;
        std::vector<int64_t> expected;
    };
    // A count parsed from a file is unsigned to the JSON library, so 5u has to pass beside the
    // signed 3. 4000000000 does not fit a signed 32-bit integer: cut down to one, it would turn
    // negative.
    const Case cases[] = {
        {"not an array", "all", {}},
        {"unsorted with repeats", json::array({7, 2, 7, 0}), {0, 2, 7}},
        {"other kinds of element skipped", json::array({3, "4", -1, 2.5, nullptr, 5u}), {3, 5}},
        {"cycles past the clip skipped", json::array({1, 9, 10, 4000000000LL}), {1, 9}},
    };
    EXPECT_TRUE(Project::ReviewedCycles(Project::CreateDocument("a.vpy"), 10).empty()) << "an older project";
    // A document that is no object at all has no member to look up and reads as no marks.
    EXPECT_TRUE(Project::ReviewedCycles(json::array(), 10).empty());
    for (const Case& c : cases) {
        json document = Project::CreateDocument("a.vpy");
        document[kReviewedCyclesKey] = c.member;
        EXPECT_EQ(Project::ReviewedCycles(document, 10), c.expected) << c.name;
    }
}

TEST(ReviewedCycles, MarksStayAscendingAndUndoAsOneStep)
{
    json document = Project::CreateDocument("a.vpy");
    const json before = document;
    // The editor changes the document in place and records what it did, which is why the document
    // itself is compared below.
    Project::DocumentEditor editor(document);
    for (const int64_t cycle : {5, 1, 9, 3})
        Project::SetReviewed(editor, cycle, true);
    // The marks stand at 1, 3, 5, 9 here, so this leaves 1, 3, 5.
    Project::SetReviewed(editor, 9, false);
    Project::SetReviewed(editor, 9, false); // already off: nothing
    Project::SetReviewed(editor, 1, true);  // already on: nothing
    EXPECT_EQ(document[kReviewedCyclesKey], json::array({1, 3, 5}));
    EXPECT_TRUE(Project::IsReviewed(document, 3));
    EXPECT_FALSE(Project::IsReviewed(document, 9));
    Project::ChangeList changes = editor.TakeChanges();
    // The revert must also take away the member that the first mark added, not leave an empty
    // array behind.
    changes.Revert(document);
    EXPECT_EQ(document, before) << "undone, the document is as it was, without the member";

    Project::DocumentEditor unchanged(document);
    Project::SetReviewed(unchanged, 4, false);
    EXPECT_TRUE(unchanged.Changes().Empty()) << "unmarking in a project without marks changes nothing";

    // A hand-edited list is written anew in the edit's form, its marks kept.
    document[kReviewedCyclesKey] = json::array({8, 2, "x", 2});
    Project::DocumentEditor mend(document);
    // The text and the second 2 are dropped, and 4 goes between the remaining 2 and 8.
    Project::SetReviewed(mend, 4, true);
    EXPECT_EQ(document[kReviewedCyclesKey], json::array({2, 4, 8}));
}

TEST(ReviewedCycles, SurviveSavingAndOpening)
{
    json document = Project::CreateDocument("a.vpy");
    // 45 fields make four full cycles and a half one, so cycle 4 is the part cycle and can still
    // be marked.
    Project::AppendDefaultCadence(document, 0, 45);
    Project::DocumentEditor editor(document);
    Project::SetReviewed(editor, 4, true);
    Project::SetReviewed(editor, 0, true);
    const json reread = Project::ParseDocument(Project::SerializeDocument(document));
    EXPECT_EQ(Project::ReviewedCycles(reread, 5), (std::vector<int64_t>{0, 4}));
}

TEST(ReviewedCycles, AJournalMayMarkOnlyCyclesOfTheClip)
{
    using Kind = Project::ChangeList::Kind;
    // 45 fields: cycles 0 to 4, the last a part cycle.
    const json inside = 4;
    const json past = 5;
    const json negative = -1;
    const json text = "4";
    const json list = json::array({0, 4});
    const json badList = json::array({0, 5});
    // An empty answer means the edit is possible; otherwise it is the reason for refusing it.
    EXPECT_EQ(Project::ImpossibleEdit(Kind::InsertElement, kReviewedCyclesKey, "", &inside, 45), "");
    EXPECT_EQ(Project::ImpossibleEdit(Kind::EraseElement, kReviewedCyclesKey, "", nullptr, 45), "");
    EXPECT_EQ(Project::ImpossibleEdit(Kind::SetMember, kReviewedCyclesKey, "", &list, 45), "");
    for (const json* value : {&past, &negative, &text})
        EXPECT_NE(Project::ImpossibleEdit(Kind::InsertElement, kReviewedCyclesKey, "", value, 45), "") << *value;
    EXPECT_NE(Project::ImpossibleEdit(Kind::SetMember, kReviewedCyclesKey, "", &badList, 45), "");
    // The value alone would pass, but a key addresses a member of an object, and this list is an
    // array.
    EXPECT_NE(Project::ImpossibleEdit(Kind::SetKey, kReviewedCyclesKey, "4", &inside, 45), "");
}

} // namespace
