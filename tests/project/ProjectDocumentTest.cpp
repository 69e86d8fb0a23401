// The edits and reads of the project document, on valid documents and on hand-edited ones.
#include <gtest/gtest.h>

#include "project/ProjectDocument.h"
#include "project/Schema.h"

using namespace Schema;

namespace {

using nlohmann::json;

// A document with the default cadence for fields 0 to fields - 1, from which most edits below
// start.
json NewDocument(int fields)
{
    json document = Project::CreateDocument("clip.vpy");
    Project::AppendDefaultCadence(document, 0, fields);
    return document;
}

TEST(CreateDocument, HoldsTheFiveMembersAndTheScript)
{
    // There is no active cycle among these members. It is recorded separately, and a stored
    // project without it is refused on reading.
    EXPECT_EQ(Project::CreateDocument("C:\\clips\\a.vpy"),
              (json{{kFormatVersionKey, kFormatVersion},
                    {kActionsKey, json::array()},
                    {kNotesKey, json::array()},
                    {kSceneChangesKey, json::array()},
                    {kNoMatchKey, json::object()},
                    {kGarbageKey, {{kScriptFileKey, "C:\\clips\\a.vpy"}}}}));
}

TEST(FormatVersion, IsReadAsAWholeNumberAndZeroForAFileWrittenBeforeIt)
{
    // A version that is a text or a fraction gives 0, just as a missing one does, so 0 cannot tell
    // them apart. A newer version comes back as it is, for the caller to compare.
    const struct {
        const char* what;
        json document;
        int64_t version;
    } cases[] = {
        {"a new document", Project::CreateDocument("clip.vpy"), kFormatVersion},
        {"a file written before the member", json{{kActionsKey, json::array()}}, 0},
        {"a newer version", json{{kFormatVersionKey, kFormatVersion + 1}}, kFormatVersion + 1},
        {"a hand-edited text", json{{kFormatVersionKey, "one"}}, 0},
        {"a fraction", json{{kFormatVersionKey, 1.5}}, 0},
        {"no object", json::array({1}), 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Project::FormatVersionOf(c.document), c.version) << c.what;
}

TEST(AppendDefaultCadence, GivesEveryFieldTheCadenceOfItsPosition)
{
    // The cadence repeats every ten fields, so 23 fields are two whole rounds and three more.
    // Field 22 is position 2 of its round: code 2, note B.
    const json document = NewDocument(23);
    ASSERT_EQ(document[kActionsKey].size(), 23u);
    ASSERT_EQ(document[kNotesKey].size(), 23u);
    EXPECT_EQ(document[kActionsKey][22], 2);
    EXPECT_EQ(document[kNotesKey][22], "B");
    EXPECT_EQ(document[kActionsKey][4], 8);
    EXPECT_EQ(document[kActionsKey][14], 8);
    // The JSON library compares signed and unsigned numbers by value, so the equality checks would
    // not notice a different number type.
    EXPECT_TRUE(document[kActionsKey][0].is_number_integer()) << "written as a signed integer";
    // The code is not simply the position: positions 4 and 7 both hold 8, position 5 holds 5 and
    // position 6 holds 4.
    EXPECT_EQ(json(document[kActionsKey]).dump(), "[0,1,2,3,8,5,4,8,6,7,0,1,2,3,8,5,4,8,6,7,0,1,2]");
    EXPECT_EQ(json(document[kNotesKey]).dump(),
              R"(["A","A","B","B","B","C","C","D","D","D","A","A","B","B","B","C","C","D","D","D","A","A","B"])");
}

TEST(SetAction, TogglesTheSameCodeToEightAndWritesAnyOther)
{
    // The stored entry is compared by value as a whole number: 3u and 3.0 equal 3 and toggle to 8,
    // but 3.5 is not cut to 3. Whatever is no valid code is overwritten. Setting 8 on 8 stays 8,
    // since no earlier code is remembered to go back to.
    const struct {
        const char* name;
        json stored;
        int code;
        json expected;
    } cases[] = {
        {"same code", 3, 3, 8},
        {"from no frame", 8, 3, 3},
        {"different code", 5, 4, 4},
        {"eight twice", 8, 8, 8},
        {"stored unsigned", json(3u), 3, 8},
        {"stored float", 3.0, 3, 8},
        {"stored fraction", 3.5, 3, 3},
        {"out of range", 265, 3, 3},
        {"negative", -3, 3, 3},
        {"not a number", "3", 3, 3},
        {"null", nullptr, 0, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = NewDocument(10);
        // Written straight into the array, because the edit functions could not put a text or a
        // fraction there.
        document[kActionsKey][5] = c.stored;
        Project::SetAction(document, 5, c.code);
        EXPECT_EQ(document[kActionsKey][5], c.expected);
        // The result is a signed integer even where a float or a text was stored before.
        EXPECT_TRUE(document[kActionsKey][5].is_number_integer());
    }
}

TEST(SetAction, PressedThriceGivesCodeEightCode)
{
    json document = NewDocument(10);
    // Field 1 starts with code 1, so the first press writes 6, the second finds 6 and gives 8, the
    // third writes 6 again. The original 1 does not come back.
    for (const int expected : {6, 8, 6}) {
        Project::SetAction(document, 1, 6);
        EXPECT_EQ(Project::ActionCode(document, 1), expected);
    }
}

TEST(Edits, FillAShortOrMissingArrayWithTheCadenceUpToTheField)
{
    // Two entries exist and field 12 is set, so fields 2 to 11 get their cadence first and the
    // array ends at 13 entries. For the notes, field 13 is set to A where the cadence would give
    // B.
    json document = NewDocument(2);
    Project::SetAction(document, 12, 9);
    Project::SetNote(document, 13, "A");
    EXPECT_EQ(json(document[kActionsKey]).dump(), "[0,1,2,3,8,5,4,8,6,7,0,1,9]");
    EXPECT_EQ(document[kNotesKey].size(), 14u);
    EXPECT_EQ(document[kNotesKey][12], "B");
    EXPECT_EQ(document[kNotesKey][13], "A");

    // An edit replaces a member of the wrong type with an array, and creates a missing one. Field
    // 0 gets cadence code 0 on the way to field 1.
    json broken = {{kActionsKey, "not an array"}};
    Project::SetAction(broken, 1, 0);
    Project::SetNote(broken, 0, "C");
    EXPECT_EQ(broken, (json{{kActionsKey, json::array({0, 0})}, {kNotesKey, json::array({"C"})}}));
}

TEST(Edits, LeaveADocumentThatIsNotAnObjectOrANegativeFieldAlone)
{
    // The null document matters most: indexing a null value by key turns it into an object in this
    // JSON library, so the edits have to check the type before they index.
    for (json document : {json(), json::array({1}), json("text")}) {
        const json before = document;
        Project::SetAction(document, 0, 1);
        Project::SetNote(document, 0, "A");
        Project::ToggleSceneChange(document, 0);
        // False here means that no member was replaced, which is also the answer when nothing
        // could be done at all.
        EXPECT_FALSE(Project::ToggleNoMatchHandling(document, 0));
        EXPECT_EQ(document, before);
    }
    json document = NewDocument(10);
    const json before = document;
    Project::SetAction(document, -1, 1);
    Project::SetNote(document, -10, "A");
    Project::ToggleSceneChange(document, -5);
    Project::ToggleNoMatchHandling(document, -4);
    EXPECT_EQ(document, before);
}

TEST(SetNote, WritesTheLetterWithoutToggling)
{
    json document = NewDocument(10);
    // The cadence already gives field 3 the note B, so writing B again would show a toggle if
    // there were one.
    Project::SetNote(document, 3, "B");
    EXPECT_EQ(Project::Note(document, 3), "B");
    Project::SetNote(document, 3, "D");
    EXPECT_EQ(Project::Note(document, 3), "D");
    document[kNotesKey][4] = 7;
    Project::SetNote(document, 4, "A");
    EXPECT_EQ(Project::Note(document, 4), "A");
}

TEST(ToggleSceneChange, RemovesTheFirstEqualElementOrAppends)
{
    // Only the first equal element goes: from 30, 5, 30 one toggle leaves 5, 30 and the field is
    // still marked. Numbers are compared by value whatever their type, the text "30" is not a
    // number and stays, and the order is kept, not sorted.
    const struct {
        const char* name;
        json before;
        int field;
        json after;
        bool marked;
    } cases[] = {
        {"remove keeps order", json::array({10, 30, 20}), 30, json::array({10, 20}), false},
        {"append at the end", json::array({10, 20}), 30, json::array({10, 20, 30}), true},
        {"one of two equal", json::array({30, 5, 30}), 30, json::array({5, 30}), true},
        {"stored unsigned and float", json::array({json(30u), 30.0}), 30, json::array({30.0}), true},
        {"others ignored", json::array({"30", nullptr}), 30, json::array({"30", nullptr, 30}), true},
        {"not an array", json("30"), 30, json::array({30}), true},
        {"null", nullptr, 30, json::array({30}), true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = NewDocument(40);
        document[kSceneChangesKey] = c.before;
        Project::ToggleSceneChange(document, c.field);
        EXPECT_EQ(document[kSceneChangesKey], c.after);
        EXPECT_EQ(Project::IsSceneChange(document, c.field), c.marked);
    }
    // A missing member is created by the first toggle, like one that is null or no array.
    json document = NewDocument(40);
    document.erase(kSceneChangesKey);
    Project::ToggleSceneChange(document, 7);
    EXPECT_EQ(document[kSceneChangesKey], json::array({7}));
}

TEST(ToggleNoMatchHandling, SetsNextOrRemovesTheMember)
{
    // The key is the frame in plain decimal digits and is compared as text, so "037" is not frame
    // 37. Removal goes by the key alone, whatever the value. The function returns true when it
    // overwrote something that was no object; an absent or null member counts as empty and gives
    // false.
    const struct {
        const char* name;
        json before; // the member; discarded: absent
        int frame;
        json after;
        bool replaced;
    } cases[] = {
        {"set", json::object(), 0, {{"0", kNoMatchNextValue}}, false},
        {"remove", {{"0", kNoMatchNextValue}}, 0, json::object(), false},
        {"remove any value", {{"0", 5}, {"1", kNoMatchNextValue}}, 0, {{"1", kNoMatchNextValue}}, false},
        {"plain decimal key", {{"037", kNoMatchNextValue}}, 37, {{"037", kNoMatchNextValue}, {"37", kNoMatchNextValue}},
            false},
        {"absent", json(json::value_t::discarded), 12, {{"12", kNoMatchNextValue}}, false},
        {"null", nullptr, 12, {{"12", kNoMatchNextValue}}, false},
        {"array replaced", json::array({1}), 3, {{"3", kNoMatchNextValue}}, true},
        {"string replaced", kNoMatchNextValue, 3, {{"3", kNoMatchNextValue}}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        json document = NewDocument(10);
        document.erase(kNoMatchKey);
        // Absence needs its own marker, because null is a case in its own right.
        if (!c.before.is_discarded())
            document[kNoMatchKey] = c.before;
        EXPECT_EQ(Project::ToggleNoMatchHandling(document, c.frame), c.replaced);
        EXPECT_EQ(document[kNoMatchKey], c.after);
    }
}

TEST(Reads, GiveNoValueForWhatIsNotAValidEntry)
{
    json document = NewDocument(10);
    document[kActionsKey] = json::array({json(3u), 9.0, 10, -1, "2", nullptr, 2.5, true});
    document[kNotesKey] = json::array({"B", 1, nullptr});
    // Eight entries are stored and nine are asked for, so the last one lies past the end. Code 10
    // is one above the highest, 2.5 is not rounded and true is not taken as 1.
    const std::optional<int> codes[] = {3, 9, {}, {}, {}, {}, {}, {}, {}};
    for (int field = 0; field < 9; ++field)
        EXPECT_EQ(Project::ActionCode(document, field), codes[field]) << field;
    EXPECT_EQ(Project::Note(document, 0), "B");
    EXPECT_EQ(Project::Note(document, 1), std::nullopt);
    EXPECT_EQ(Project::Note(document, 3), std::nullopt);
    EXPECT_EQ(Project::ActionCode(document, -1), std::nullopt);

    // These documents are const, and indexing a const object by a key it lacks is undefined in
    // this JSON library, so the reads have to look the member up first.
    for (const json& broken : {json(), json::array(), json::object(), json{{kActionsKey, 3}, {kNotesKey, "A"}}}) {
        EXPECT_EQ(Project::ActionCode(broken, 0), std::nullopt);
        EXPECT_EQ(Project::Note(broken, 0), std::nullopt);
        EXPECT_FALSE(Project::IsSceneChange(broken, 0));
    }
}

TEST(FillMissingFields, AppendsTheCadenceForTheFieldsAnArrayLacks)
{
    // Twelve fields less one note leave 12 actions and 11 notes. Filling to 15 adds 3 and 4, each
    // with the cadence of its own position: note 11 is position 1 and gives A, note 14 is position
    // 4 and gives B.
    json document = NewDocument(12);
    document[kNotesKey].erase(document[kNotesKey].size() - 1);
    // An entry that is no code shows that filling only appends: it does not check or mend what is
    // there.
    document[kActionsKey][3] = "kept";
    const Project::CadenceFill fill = Project::FillMissingFields(document, 15);
    EXPECT_EQ(fill.actions, 3);
    EXPECT_EQ(fill.notes, 4);
    EXPECT_EQ(json(document[kActionsKey]).dump(), R"([0,1,2,"kept",8,5,4,8,6,7,0,1,2,3,8])");
    EXPECT_EQ(document[kNotesKey].size(), 15u);
    EXPECT_EQ(document[kNotesKey][11], "A");
    EXPECT_EQ(document[kNotesKey][14], "B");

    const Project::CadenceFill none = Project::FillMissingFields(document, 10);
    EXPECT_EQ(none.actions + none.notes, 0) << "entries past the clip's end stay";
    EXPECT_EQ(document[kNotesKey].size(), 15u);

    // Unlike SetNote, filling leaves a member of the wrong type alone and counts 0 for it. The
    // missing actions are created and counted.
    json broken = {{kNotesKey, "not an array"}};
    const Project::CadenceFill partial = Project::FillMissingFields(broken, 2);
    EXPECT_EQ(partial.actions, 2);
    EXPECT_EQ(partial.notes, 0);
    EXPECT_EQ(broken[kNotesKey], "not an array");
}

} // namespace
