// Shift+V: the active cycle or the timeline's selection kept as video and made film again, one undo step
// each; a range across a scene change is refused with the reason and the document as it was.
#include <gtest/gtest.h>

#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/workspace/ViewFixture.h"

namespace ViewsTest {
namespace {

using nlohmann::json;
using Schema::kVideoRangesKey;

class VideoRangeCommandTest : public ViewFixture {
protected:
    void PressShiftV()
    {
        rig.SetModifiers(false, true);
        PressInFrame({Key::V});
        rig.SetModifiers(false);
    }
};

TEST_F(VideoRangeCommandTest, ShiftVMarksTheSelectionOrTheCycleAndAgainMakesItFilm)
{
    Load(DefaultDocument(200), 200, 3);
    PressShiftV();
    EXPECT_EQ(layer->m_Project[kVideoRangesKey], json::parse("[[3,3]]"));
    layer->m_Navigation.timelineSelection = Project::InclusiveRange{5, 8};
    PressShiftV();
    EXPECT_EQ(layer->m_Project[kVideoRangesKey], json::parse("[[3,3],[5,8]]"));
    PressShiftV();
    EXPECT_EQ(layer->m_Project[kVideoRangesKey], json::parse("[[3,3]]")) << "all of it video: film again";
    EXPECT_EQ(layer->m_History.StepCount(), 3u);
    EXPECT_TRUE(layer->m_OutputOutOfDate);
    layer->Undo();
    EXPECT_EQ(layer->m_Project[kVideoRangesKey], json::parse("[[3,3],[5,8]]"));
}

TEST_F(VideoRangeCommandTest, ARangeAcrossASceneChangeOrPastTheClipIsRefused)
{
    json document = DefaultDocument(95);
    document[Schema::kSceneChangesKey] = {45};
    Load(document, 95, 2);
    const json before = layer->m_Project;
    for (const Project::InclusiveRange selection : {Project::InclusiveRange{3, 5}, Project::InclusiveRange{8, 9}}) {
        layer->m_Navigation.timelineSelection = selection;
        ::testing::internal::CaptureStderr();
        PressShiftV();
        const std::string message = ::testing::internal::GetCapturedStderr();
        EXPECT_EQ(layer->m_Project, before);
        EXPECT_NE(message.find("nothing was changed"), std::string::npos) << message;
    }
    EXPECT_EQ(layer->m_History.StepCount(), 0u);
}

TEST_F(VideoRangeCommandTest, AMarkThatWouldJoinARangeAcrossASceneChangeIsRefused)
{
    // Cycles 3 to 5 are video and a scene begins at cycle 6: marking 6 and 7 would store one range 3 to 7.
    json document = DefaultDocument(200);
    document[Schema::kSceneChangesKey] = {60};
    document[kVideoRangesKey] = {{3, 5}};
    Load(document, 200, 6);
    const json before = layer->m_Project;
    layer->m_Navigation.timelineSelection = Project::InclusiveRange{6, 7};
    ::testing::internal::CaptureStderr();
    PressShiftV();
    const std::string message = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(layer->m_Project, before);
    EXPECT_NE(message.find("would join the video cycles around them"), std::string::npos) << message;
    layer->m_Navigation.timelineSelection = Project::InclusiveRange{7, 8};
    PressShiftV();
    EXPECT_EQ(layer->m_Project[kVideoRangesKey], json::parse("[[3,5],[7,8]]")) << "a film cycle between keeps them apart";
}

} // namespace
} // namespace ViewsTest
