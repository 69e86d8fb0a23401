// The names other programs read: project files on disk, scripts that call the filter, and readers of
// the frame properties. Every other test spells them through Schema.h and would follow a change of
// it; this one holds them to the names already in use, so that renaming one fails here first.
#include <gtest/gtest.h>

#include "project/Schema.h"

namespace {

struct PublicName {
    const char* what;
    const char* name;
    const char* spelling;
};

TEST(Schema, PublicNamesKeepTheirSpelling)
{
    const PublicName names[] = {
        {"format version member", Schema::kFormatVersionKey, "fieldloom_format"},
        {"action codes member", Schema::kActionsKey, "ivtc_actions"},
        {"notes member", Schema::kNotesKey, "notes"},
        {"scene changes member", Schema::kSceneChangesKey, "scene_changes"},
        {"no-match member", Schema::kNoMatchKey, "no_match_handling"},
        {"bookkeeping member", Schema::kGarbageKey, "project_garbage"},
        {"script path", Schema::kScriptFileKey, "script_file"},
        {"active cycle", Schema::kActiveCycleKey, "active_cycle"},
        {"no-match value", Schema::kNoMatchNextValue, "Next"},
        {"no-match one-field value", Schema::kNoMatchOneFieldValue, "OneField"},
        {"video ranges member", Schema::kVideoRangesKey, "video_ranges"},
        {"reviewed cycles member", Schema::kReviewedCyclesKey, "reviewed_cycles"},
        {"recorded field count", Schema::kFieldCountKey, "clip_fields"},
        {"recorded field order", Schema::kFieldOrderKey, "clip_field_order"},
        {"presets member", Schema::kPresetsKey, "presets"},
        {"a preset's Python", Schema::kPresetPythonKey, "python"},
        {"a preset's output ranges", Schema::kPresetRangesKey, "output_ranges"},
        {"plugin identifier", Schema::kPluginIdentifier, "tools.varnel.ivtc"},
        {"plugin namespace", Schema::kPluginNamespace, "fieldloom"},
        {"filter function", Schema::kIvtcFunction, "IVTC"},
        {"project argument", Schema::kProjectFileArgument, "projectfile"},
        {"raw project argument", Schema::kRawProjectArgument, "rawproject"},
        {"freeze frame property", Schema::kFreezeFrameProperty, "Fieldloom_FreezeFrame"},
        {"fields property", Schema::kFieldsProperty, "Fieldloom_Fields"},
        {"frame comb function", Schema::kFrameCombFunction, "FrameComb"},
        {"frame comb property", Schema::kFrameCombProperty, "Fieldloom_FrameComb"},
        {"comb property", Schema::kCombProperty, "Fieldloom_Comb"},
        {"difference property", Schema::kDiffProperty, "Fieldloom_Diff"},
        {"local difference property", Schema::kLocalDiffProperty, "Fieldloom_LocalDiff"},
    };
    for (const PublicName& name : names)
        EXPECT_STREQ(name.name, name.spelling) << name.what;
}

TEST(Schema, CodesNameTheFramesOfTheirCycle)
{
    // The file's codes are read by other programs too: 2k + parity for frame k, then 8 and 9.
    EXPECT_EQ(Schema::kFieldsPerCycle, 10);
    EXPECT_EQ(Schema::kOutputFramesPerCycle, 4);
    EXPECT_EQ(Schema::kVideoFramesPerCycle, 5);
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
        for (int parity : {0, 1}) {
            const int code = Schema::CodeOf(k, parity);
            EXPECT_TRUE(Schema::IsFrameCode(code));
            EXPECT_EQ(Schema::OutputFrameOfCode(code), k);
            EXPECT_EQ(Schema::ParityOfCode(code), parity);
        }
    }
    EXPECT_EQ(Schema::kNoOutputFrame, 8);
    EXPECT_EQ(Schema::kNextCycleFrame3Code, 9);
    EXPECT_FALSE(Schema::IsFrameCode(Schema::kNoOutputFrame));
    EXPECT_FALSE(Schema::IsFrameCode(Schema::kNextCycleFrame3Code));
    EXPECT_FALSE(Schema::IsFrameCode(-1));
}

} // namespace
