// The planner's input that the tool hands the IVTC filter: what it keeps of a document, and its bytes
// back.
#include <gtest/gtest.h>

#include "project/PlanInput.h"
#include "project/Schema.h"

namespace {

using nlohmann::json;
using Project::PlanInput;

TEST(PlanInputTest, KeepsEveryCodeAndTheMembersButTheNotes)
{
    const json document{{Schema::kActionsKey, {0, 1, 3.0, 12, "2"}},
                        {Schema::kNotesKey, {"A", "B"}},
                        {Schema::kNoMatchKey, {{"3", Schema::kNoMatchNextValue}}},
                        {Schema::kGarbageKey, {{"a", 1}}}};
    const PlanInput input = Project::ExtractPlanInput(document);
    EXPECT_EQ(input.codes, (std::vector<uint8_t>{0, 1, 3, PlanInput::kNotACode, PlanInput::kNotACode}));
    EXPECT_EQ(input.members, (json{{Schema::kNoMatchKey, {{"3", Schema::kNoMatchNextValue}}},
                                   {Schema::kGarbageKey, {{"a", 1}}}}));

    const json noArray{{Schema::kActionsKey, 7}};
    EXPECT_EQ(Project::ExtractPlanInput(noArray).members, noArray) << "action codes that are no array stay as they are";
    EXPECT_TRUE(Project::ExtractPlanInput(noArray).codes.empty());
}

TEST(PlanInputTest, ItsBytesGiveItBackAndDamagedOnesNothing)
{
    const PlanInput input{{0, 1, 2, 3, PlanInput::kNotACode}, {{Schema::kGarbageKey, {{"b", "\xc3\xa9"}}}}};
    const std::string bytes = Project::EncodePlanInput(input);
    EXPECT_EQ(Project::DecodePlanInput(bytes), input);
    EXPECT_EQ(Project::DecodePlanInput(Project::EncodePlanInput({})), PlanInput{});

    EXPECT_FALSE(Project::DecodePlanInput("{}")) << "document text";
    EXPECT_FALSE(Project::DecodePlanInput(bytes.substr(0, 20))) << "codes cut short";
    std::string huge = bytes;
    huge[15] = '\x7f'; // a count far beyond the bytes
    EXPECT_FALSE(Project::DecodePlanInput(huge));
    EXPECT_THROW(Project::DecodePlanInput(bytes.substr(0, bytes.size() - 1)), std::exception) << "members cut short";
    EXPECT_THROW(Project::EncodePlanInput({{}, {{Schema::kGarbageKey, "\xff"}}}), std::exception) << "invalid UTF-8";
}

} // namespace
