// The T key: the two lines it reports and the copy it makes, through a workspace frame.
#include <string>

#include <gtest/gtest.h>

#include "project/SceneCopy.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"

using namespace Schema;

namespace ViewsTest {
namespace {

using nlohmann::json;

class SceneCommandTest : public ViewFixture {
protected:
    // Presses T in one frame and returns what the frame wrote to the standard error stream.
    std::string PressT()
    {
        ::testing::internal::CaptureStderr();
        // Capture must already be on when the key is pressed, since the report is written during
        // that frame. Reading the text ends the capture, so each press yields only its own output.
        PressInFrame({Key::T});
        return ::testing::internal::GetCapturedStderr();
    }
};

struct SceneKeyCase {
    // Becomes the test's name suffix, so it must be unique and hold only letters and digits.
    const char* name;
    int fieldCount;
    // Field numbers in any order. No changes is written json::array(), because empty braces would
    // make a null.
    json sceneChanges;
    int cycle;
    // The frame's whole error output, compared exactly, so any extra line fails the case.
    const char* report;
};

class SceneKeyTest : public SceneCommandTest, public ::testing::WithParamInterface<SceneKeyCase> {};

TEST_P(SceneKeyTest, ReportsTheRangesAndCopiesTheCycle)
{
    const SceneKeyCase& c = GetParam();
    json document = DefaultDocument(c.fieldCount);
    // Distinct notes in the active cycle, so that the copy shows.
    for (int j = 0; j < kFieldsPerCycle && kFieldsPerCycle * c.cycle + j < c.fieldCount; ++j)
        document[kNotesKey][kFieldsPerCycle * c.cycle + j] = "c" + std::to_string(j);
    document[kSceneChangesKey] = c.sceneChanges;
    Load(document, c.fieldCount, c.cycle);

    // The expectation comes from the project's own copy function, so this test proves that T
    // applies it to the right cycle; ExampleWritesTheSceneOnly checks the copied values
    // themselves.
    json expected = document;
    Project::CopyCycleOverScene(expected, kFieldsPerCycle * c.cycle, c.fieldCount);
    EXPECT_EQ(PressT(), c.report);
    EXPECT_EQ(layer->m_Project, expected);
    EXPECT_EQ(PressT(), c.report) << "a second T reports the same";
    EXPECT_EQ(layer->m_Project, expected) << "a second T changes nothing";
}

// With changes 62, 25, 80 and cycle 4 starting at 40, the scene runs from 25 to 61. A change
// exactly at 40 starts the scene there. The cycle's line keeps its full ten fields even past the
// clip's end, while the scene's stops at the last field. The dash's literal is split because a hex
// escape would swallow the digits after it.
INSTANTIATE_TEST_SUITE_P(
    Cases, SceneKeyTest,
    ::testing::Values(
        SceneKeyCase{"Example", 200, {62, 25, 80}, 4, "Cycle 4: fields 40\xE2\x80\x93" "49\nScene: fields 25\xE2\x80\x93" "61\n"},
        SceneKeyCase{"SceneChangeAtTheCycleStart", 200, {62, 40, 25}, 4, "Cycle 4: fields 40\xE2\x80\x93" "49\nScene: fields 40\xE2\x80\x93" "61\n"},
        SceneKeyCase{"ToTheClipsEnd", 200, {25}, 4, "Cycle 4: fields 40\xE2\x80\x93" "49\nScene: fields 25\xE2\x80\x93" "199\n"},
        SceneKeyCase{"ShortLastCycle", 25, json::array(), 2, "Cycle 2: fields 20\xE2\x80\x93" "29\nScene: fields 0\xE2\x80\x93" "24\n"},
        SceneKeyCase{"EmptyCycleAfterTheClip", 30, {10}, 3, "Cycle 3: fields 30\xE2\x80\x93" "39\nScene: fields 10\xE2\x80\x93" "29\n"}),
    [](const ::testing::TestParamInfo<SceneKeyCase>& param) { return std::string(param.param.name); });

TEST_F(SceneCommandTest, ExampleWritesTheSceneOnly)
{
    json document = DefaultDocument(200);
    for (int j = 0; j < 10; ++j)
        document[kNotesKey][40 + j] = "c" + std::to_string(j);
    document[kSceneChangesKey] = {62, 25, 80};
    Load(document, 200, 4);
    PressT();
    // Each field takes the note at its own place in the cycle: 25 gets c5, 30 wraps to c0, 61 gets
    // c1. Fields 24 and 62 border the scene and keep the default.
    EXPECT_EQ(layer->m_Project[kNotesKey][24], "B");
    EXPECT_EQ(layer->m_Project[kNotesKey][25], "c5");
    EXPECT_EQ(layer->m_Project[kNotesKey][29], "c9");
    EXPECT_EQ(layer->m_Project[kNotesKey][30], "c0");
    EXPECT_EQ(layer->m_Project[kNotesKey][61], "c1");
    EXPECT_EQ(layer->m_Project[kNotesKey][62], "B");
    // The last field of the clip is written when no scene change follows the cycle.
    layer->m_Project[kSceneChangesKey] = {25};
    PressT();
    EXPECT_EQ(layer->m_Project[kNotesKey][199], "c9");
    // Writing past the end would grow the JSON array, so the size shows the copy stopped at field
    // 199.
    EXPECT_EQ(layer->m_Project[kNotesKey].size(), 200u);
}

TEST_F(SceneCommandTest, WithoutAProjectNothingHappens)
{
    Frame();
    EXPECT_EQ(PressT(), "");
    // Indexing a null document by key for writing would turn it into an object, which this would
    // catch.
    EXPECT_TRUE(layer->m_Project.is_null());
}

TEST_F(SceneCommandTest, AProjectWithoutAClipOnlyReports)
{
    layer->m_Project = DefaultDocument(0);
    const json original = layer->m_Project;
    Frame();
    EXPECT_EQ(PressT(), "Cycle 0: fields 0\xE2\x80\x93" "9\nThe clip has no fields to copy the cycle over\n");
    EXPECT_EQ(layer->m_Project, original);
}

} // namespace
} // namespace ViewsTest
