// The "Go to" text: each form, the clip's limits, and text that names no place.
#include <string>

#include <gtest/gtest.h>

#include "navigation/ClipGeometry.h"
#include "navigation/GoTo.h"
#include "project/Schema.h"

namespace {

using Navigation::ClipFacts;

// 305 fields (a partial last cycle 30), 122 output frames at 24000/1001.
const ClipFacts kClip{305, 122, 24000, 1001};
const ClipFacts kNoOutput{305, 0, 0, 0};
// Cycles 10 to 14 kept as video: five frames each (output frames 40–64), and no constant rate.
const ClipFacts kHybrid{305, 127, 0, 0, {{10, 14}}};

// The cycle counts only when ok is true; failing cases put 0 there, and it is not compared.
struct GoToCase {
    const char* text;
    ClipFacts clip;
    bool ok;
    int64_t cycle;
    const char* errorHas; // a part of the message, when not ok
};

class GoToTest : public ::testing::TestWithParam<GoToCase> {};

TEST_P(GoToTest, FindsTheCycleOrSaysWhy)
{
    const GoToCase& c = GetParam();
    const Navigation::GoToTarget target = Navigation::ParseGoTo(c.text, c.clip);
    EXPECT_EQ(target.ok, c.ok) << target.error;
    if (c.ok)
        EXPECT_EQ(target.cycle, c.cycle);
    else
        EXPECT_NE(target.error.find(c.errorHas), std::string::npos) << target.error;
}

INSTANTIATE_TEST_SUITE_P(
    Forms, GoToTest,
    ::testing::Values(
        GoToCase{"c 12", kClip, true, 12, ""},
        GoToCase{"C12", kClip, true, 12, ""},
        GoToCase{"  c   30 ", kClip, true, 30, ""},
        GoToCase{"c 31", kClip, false, 0, "cycles 0\xE2\x80\x93" "30"},
        GoToCase{"c 99999999999999999999", kClip, false, 0, "cycles 0\xE2\x80\x93" "30"},
        GoToCase{"f 0", kClip, true, 0, ""},
        GoToCase{"f 304", kClip, true, 30, ""},
        GoToCase{"f 305", kClip, false, 0, "fields 0\xE2\x80\x93" "304"},
        GoToCase{"121", kClip, true, 30, ""},
        GoToCase{"7", kClip, true, 1, ""},
        GoToCase{"122", kClip, false, 0, "frames 0\xE2\x80\x93" "121"},
        GoToCase{"7", kNoOutput, false, 0, "rebuild the output"},
        GoToCase{"44", kHybrid, true, 10, ""},
        GoToCase{"64", kHybrid, true, 14, ""},
        GoToCase{"65", kHybrid, true, 15, ""},
        GoToCase{"126", kHybrid, true, 30, ""},
        // 4.2 s at 23.976 frames a second is frame 100 (100.7), in cycle 25.
        GoToCase{"00:00:04.2", kClip, true, 25, ""},
        GoToCase{"0:04.2", kClip, true, 25, ""},
        GoToCase{"00:00:00", kClip, true, 0, ""},
        // The time that TimeText shows for frame 4 reads back as frame 4, not 3.
        GoToCase{"00:00:00.167", kClip, true, 1, ""},
        GoToCase{"00:00:06", kClip, false, 0, "past the end"},
        GoToCase{"00:61:00", kClip, false, 0, "is not a place"},
        GoToCase{"00:00:04.2", kNoOutput, false, 0, "frame rate"},
        GoToCase{"", kClip, false, 0, "Nothing typed"},
        GoToCase{"c", kClip, false, 0, "is not a place"},
        GoToCase{"c -3", kClip, false, 0, "is not a place"},
        GoToCase{"x 12", kClip, false, 0, "is not a place"},
        GoToCase{"12.5", kClip, false, 0, "is not a place"},
        GoToCase{"1:2:3:4", kClip, false, 0, "is not a place"},
        GoToCase{"c 0", ClipFacts{0, 0, 0, 0}, false, 0, "no fields"}));

// The last cycle is (fieldCount - 1) / 10, so 10 fields end in cycle 0 and 11 in cycle 1. A clip
// without fields gives 0, and clamping then gives 0 from both sides.
TEST(ClipGeometryTest, TheLastCycleIsTheLastOneHoldingAField)
{
    struct Case {
        int64_t fieldCount;
        int64_t lastCycle;
    };
    for (const Case c : {Case{0, 0}, Case{1, 0}, Case{10, 0}, Case{11, 1}, Case{300, 29}, Case{305, 30}}) {
        EXPECT_EQ(Navigation::LastCycle(c.fieldCount), c.lastCycle) << c.fieldCount << " fields";
        EXPECT_EQ(Navigation::ClampCycle(c.lastCycle + 1, c.fieldCount), c.lastCycle);
        EXPECT_EQ(Navigation::ClampCycle(-5, c.fieldCount), 0);
    }
}

// TimeText gives milliseconds, so a time is rounded before it is parsed again. Frame 4 starts at
// 0.16683 s; cut to 0.166 it would read as frame 3, in cycle 0 instead of 1.
TEST(ClipGeometryTest, TimesReadBackAsTheirFrame)
{
    for (const int64_t frame : {0, 1, 4, 99, 121}) {
        const std::string time = Navigation::TimeText(frame, kClip.fpsNum, kClip.fpsDen);
        const Navigation::GoToTarget target = Navigation::ParseGoTo(time, kClip);
        ASSERT_TRUE(target.ok) << time << ": " << target.error;
        EXPECT_EQ(target.cycle, frame / Schema::kOutputFramesPerCycle) << time;
    }
    // 345600 frames at 24 a second are 14400 seconds, exactly four hours.
    EXPECT_EQ(Navigation::TimeText(4 * 3600 * 24, 24, 1), "04:00:00.000");
}

TEST(ClipGeometryTest, CellsAreNumberedFromOneWithTheirNumberInTheClip)
{
    EXPECT_EQ(Navigation::FieldCellText(0, 1200), "Field 1 (field 1200)");
    EXPECT_EQ(Navigation::FieldCellText(9, 1209), "Field 10 (field 1209)");
    EXPECT_EQ(Navigation::FieldCellText(10, 1210), "Field 11 (field 1210, the next cycle's first)");
    EXPECT_EQ(Navigation::OutputCellText(0, 480), "Frame 1 (output frame 480)");
    EXPECT_EQ(Navigation::OutputCellText(4, 489), "Frame 5 (output frame 489)");
}

TEST(ClipGeometryTest, WhereAmISaysCycleFieldsFramesTimeAndScene)
{
    EXPECT_EQ(Navigation::WhereAmI(30, kClip, 250, 304),
              "Cycle 30 of 31 \xC2\xB7 fields 300\xE2\x80\x93" "304 \xC2\xB7 output frames 120\xE2\x80\x93" "121 \xC2\xB7 "
              "00:00:05.005 \xC2\xB7 scene: fields 250\xE2\x80\x93" "304");
    EXPECT_EQ(Navigation::WhereAmI(15, kHybrid, 150, 304),
              "Cycle 15 of 31 \xC2\xB7 fields 150\xE2\x80\x93" "159 \xC2\xB7 output frames 65\xE2\x80\x93" "68 \xC2\xB7 "
              "scene: fields 150\xE2\x80\x93" "304");
    const std::string videoCycle = Navigation::WhereAmI(12, kHybrid, 0, 304);
    EXPECT_NE(videoCycle.find("output frames 50\xE2\x80\x93" "54 "), std::string::npos) << videoCycle;
    EXPECT_EQ(Navigation::WhereAmI(2, kNoOutput, 0, 304),
              "Cycle 2 of 31 \xC2\xB7 fields 20\xE2\x80\x93" "29 \xC2\xB7 scene: fields 0\xE2\x80\x93" "304");
}

} // namespace
