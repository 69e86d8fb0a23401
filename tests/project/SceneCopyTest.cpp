// The scene range around a cycle and the copy of the cycle's pattern over it.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "project/ProjectDocument.h"
#include "project/SceneCopy.h"
#include "project/Schema.h"

using namespace Schema;

namespace {

using nlohmann::json;

// A document of fieldCount fields whose entries are all distinct, so that every copied entry shows
// where it came from: field f holds code (f * 7) mod 10 and note "n<f>".
json NumberedDocument(int fieldCount, json sceneChanges = json::array())
{
    json document = Project::CreateDocument("clip.vpy");
    for (int f = 0; f < fieldCount; ++f) {
        document[kActionsKey].push_back(f * 7 % Schema::kCodeCount);
        document[kNotesKey].push_back("n" + std::to_string(f));
    }
    document[kSceneChangesKey] = std::move(sceneChanges);
    return document;
}

// What the copy should give: fields first to last − 1 take the entries of cycleStart + (f mod 10).
json CopiedByHand(json document, int cycleStart, int first, int last)
{
    const json original = document;
    for (int f = first; f < last; ++f) {
        document[kActionsKey][f] = original[kActionsKey][cycleStart + f % kFieldsPerCycle];
        document[kNotesKey][f] = original[kNotesKey][cycleStart + f % kFieldsPerCycle];
    }
    return document;
}

struct RangeCase {
    const char* name;
    json sceneChanges;
    int cycleStart;
    int fieldCount;
    int64_t start;
    int64_t end;
    int64_t writeEnd;
};

class SceneRangeTest : public ::testing::TestWithParam<RangeCase> {};

TEST_P(SceneRangeTest, FromTheNumericSceneChanges)
{
    const RangeCase& c = GetParam();
    json document = Project::CreateDocument("clip.vpy");
    document[kSceneChangesKey] = c.sceneChanges;
    const Project::SceneRange range = Project::FindSceneRange(document, c.cycleStart, c.fieldCount);
    EXPECT_EQ(range.start, c.start);
    EXPECT_EQ(range.end, c.end);
    EXPECT_EQ(range.writeEnd, c.writeEnd);
}

INSTANTIATE_TEST_SUITE_P(
    Ranges, SceneRangeTest,
    ::testing::Values(
        RangeCase{"Example", {62, 25, 80}, 40, 200, 25, 62, 62},
        RangeCase{"ExampleInAnotherOrder", {80, 25, 62}, 40, 200, 25, 62, 62},
        RangeCase{"NearestOnEachSide", {10, 25, 62, 90, 3}, 40, 200, 25, 62, 62},
        RangeCase{"NoSceneChange", json::array(), 40, 200, 0, 199, 200},
        RangeCase{"TextAndNullDoNotBound", {"30", nullptr, 62, "50", 25}, 40, 200, 25, 62, 62},
        RangeCase{"OtherNumberForms", {25.0, 62u}, 40, 200, 25, 62, 62},
        RangeCase{"FractionTakenAsItsWholePart", {25.7, 62.2}, 40, 200, 25, 62, 62},
        RangeCase{"SceneChangeAtTheCycleStartBeginsTheRange", {25, 40, 62}, 40, 200, 40, 62, 62},
        RangeCase{"SceneChangeInsideTheCycleEndsTheRange", {45}, 40, 200, 0, 45, 45},
        RangeCase{"SceneChangeAtZero", {0, 62}, 40, 200, 0, 62, 62},
        RangeCase{"SceneChangeAtTheLastFieldIsNotWritten", {199}, 40, 200, 0, 199, 199},
        RangeCase{"SceneChangePastTheClipIsTheClipsEnd", {500}, 40, 200, 0, 199, 200},
        RangeCase{"OutOfRangeValuesKeepTheirSide", {-5, 4294967296.0, -4294967296.0, 18446744073709551615u}, 40, 200,
                  0, 199, 200},
        RangeCase{"NotAnArray", "25", 40, 200, 0, 199, 200},
        RangeCase{"NoClip", json::array(), 0, 0, 0, -1, 0}),
    [](const ::testing::TestParamInfo<RangeCase>& param) { return std::string(param.param.name); });

TEST(SceneRangeTest, MissingMemberOrNoObjectMeansNoSceneChange)
{
    json document = Project::CreateDocument("clip.vpy");
    document.erase(kSceneChangesKey);
    for (const json& source : {document, json::array({25, 62}), json(nullptr)}) {
        const Project::SceneRange range = Project::FindSceneRange(source, 40, 200);
        EXPECT_EQ(range.start, 0);
        EXPECT_EQ(range.end, 199);
    }
}

TEST(CopyCycleOverSceneTest, ExampleCopiesByFieldNumberModulo10)
{
    json document = NumberedDocument(200, {62, 25, 80});
    const json original = document;
    Project::CopyCycleOverScene(document, 40, 200);

    EXPECT_EQ(document, CopiedByHand(original, 40, 25, 62));
    EXPECT_EQ(document[kNotesKey][25], "n45");
    EXPECT_EQ(document[kNotesKey][29], "n49");
    EXPECT_EQ(document[kNotesKey][30], "n40");
    EXPECT_EQ(document[kNotesKey][61], "n41");
    EXPECT_EQ(document[kActionsKey][61], original[kActionsKey][41]);
    EXPECT_EQ(document[kNotesKey][24], "n24");
    EXPECT_EQ(document[kNotesKey][62], "n62");
}

TEST(CopyCycleOverSceneTest, WrittenCodesAreSignedIntegers)
{
    json document = NumberedDocument(200, {62, 25});
    document[kActionsKey][43] = 1u; // as read from a file
    document[kActionsKey][44] = 8.0;
    Project::CopyCycleOverScene(document, 40, 200);
    EXPECT_TRUE(document[kActionsKey][33].is_number_integer() && !document[kActionsKey][33].is_number_unsigned());
    EXPECT_EQ(document[kActionsKey][33], 1);
    EXPECT_TRUE(document[kActionsKey][34].is_number_integer());
    EXPECT_EQ(document[kActionsKey][34], 8);
}

TEST(CopyCycleOverSceneTest, SceneChangeInsideTheCycleKeepsTheCyclesTail)
{
    json document = NumberedDocument(200, {45});
    const json original = document;
    Project::CopyCycleOverScene(document, 40, 200);
    // Fields 45 to 49 begin the next scene and keep their entries, yet fields 35 to 39 took them.
    EXPECT_EQ(document, CopiedByHand(original, 40, 0, 45));
    EXPECT_EQ(document[kNotesKey][35], "n45");
    EXPECT_EQ(document[kNotesKey][45], "n45");
}

TEST(CopyCycleOverSceneTest, WithNoSceneChangeAfterTheCycleTheWholeRestTakesThePattern)
{
    json document = NumberedDocument(200, {25});
    const json original = document;
    Project::CopyCycleOverScene(document, 40, 200);
    EXPECT_EQ(document, CopiedByHand(original, 40, 25, 200));
    EXPECT_EQ(document[kNotesKey][199], "n49");
}

TEST(CopyCycleOverSceneTest, TwiceEqualsOnce)
{
    for (const json& sceneChanges : {json{62, 25, 80}, json{45}, json::array()}) {
        json once = NumberedDocument(200, sceneChanges);
        Project::CopyCycleOverScene(once, 40, 200);
        json twice = once;
        Project::CopyCycleOverScene(twice, 40, 200);
        EXPECT_EQ(twice, once) << sceneChanges;
    }
}

// The last cycle of a clip of 25 fields holds fields 20 to 24: only positions 0 to 4 of the pattern
// exist, and nothing is added past field 24.
TEST(CopyCycleOverSceneTest, ShortLastCycleCopiesThePartThatExists)
{
    json document = NumberedDocument(25);
    const json original = document;
    Project::CopyCycleOverScene(document, 20, 25);
    json expected = original;
    for (int f = 0; f < 25; ++f) {
        if (f % kFieldsPerCycle < 5) {
            expected[kActionsKey][f] = original[kActionsKey][20 + f % kFieldsPerCycle];
            expected[kNotesKey][f] = original[kNotesKey][20 + f % kFieldsPerCycle];
        }
    }
    EXPECT_EQ(document, expected);
    EXPECT_EQ(document[kActionsKey].size(), 25u);
    EXPECT_EQ(document[kNotesKey].size(), 25u);
}

TEST(CopyCycleOverSceneTest, CyclesWithNothingToCopyChangeNothing)
{
    struct Case {
        int fieldCount;
        int cycleStart;
    };
    // The empty cycle after a clip of 30 fields, a clip that is not loaded, a cycle below 0.
    for (const Case c : {Case{30, 30}, Case{0, 0}, Case{30, -10}}) {
        json document = NumberedDocument(30);
        const json original = document;
        Project::CopyCycleOverScene(document, c.cycleStart, c.fieldCount);
        EXPECT_EQ(document, original) << "cycle start " << c.cycleStart << " of " << c.fieldCount;
    }
}

// Entries that break the rules are left out of the pattern: their positions keep what they hold,
// and the valid member of the same field is still copied.
TEST(CopyCycleOverSceneTest, BrokenEntriesOfTheCycleAreNotCopied)
{
    json document = NumberedDocument(200, {62, 25});
    document[kActionsKey][42] = "2";
    document[kActionsKey][46] = 12;
    document[kNotesKey][43] = 7;
    const json original = document;
    Project::CopyCycleOverScene(document, 40, 200);

    json expected = CopiedByHand(original, 40, 25, 62);
    for (const int f : {32, 52})
        expected[kActionsKey][f] = original[kActionsKey][f];
    for (const int f : {26, 36, 56})
        expected[kActionsKey][f] = original[kActionsKey][f];
    for (const int f : {33, 53})
        expected[kNotesKey][f] = original[kNotesKey][f];
    EXPECT_EQ(document, expected);
}

// Arrays shorter than the clip (a script that now yields more fields): what lies past the array's
// end in the cycle is not copied, and a write past the end first fills the gap with the default
// cadence, so the array never holds nulls.
TEST(CopyCycleOverSceneTest, ShortArraysAreFilledWithTheDefaultCadence)
{
    json document = NumberedDocument(45, {62, 25});
    const json original = document;
    Project::CopyCycleOverScene(document, 40, 200);

    ASSERT_EQ(document[kActionsKey].size(), 62u);
    ASSERT_EQ(document[kNotesKey].size(), 62u);
    for (int f = 25; f < 62; ++f) {
        SCOPED_TRACE("field " + std::to_string(f));
        if (f % kFieldsPerCycle < 5) {
            EXPECT_EQ(document[kNotesKey][f], original[kNotesKey][40 + f % kFieldsPerCycle]);
            EXPECT_EQ(document[kActionsKey][f], original[kActionsKey][40 + f % kFieldsPerCycle]);
        } else if (f < 45) {
            EXPECT_EQ(document[kNotesKey][f], original[kNotesKey][f]);
        } else {
            EXPECT_EQ(document[kNotesKey][f], Project::DefaultNote(f));
            EXPECT_EQ(document[kActionsKey][f], Project::DefaultActionCode(f));
        }
    }
}

TEST(CopyCycleOverSceneTest, MembersOfTheWrongTypeAreLeftAlone)
{
    const json valid = NumberedDocument(200, {62, 25});
    json document = valid;
    document[kNotesKey] = "lost";
    Project::CopyCycleOverScene(document, 40, 200);
    EXPECT_EQ(document[kNotesKey], "lost");
    EXPECT_EQ(document[kActionsKey], CopiedByHand(valid, 40, 25, 62)[kActionsKey]);

    json notAnObject = json::array({1, 2, 3});
    Project::CopyCycleOverScene(notAnObject, 0, 200);
    EXPECT_EQ(notAnObject, json::array({1, 2, 3}));
}

} // namespace
