// The frame rule on literal cycles: which positions each output frame weaves, whether it has a match,
// and how many frames a cycle gives, including the clip's short last cycle and the next cycle's first
// field taken by code 9.
#include <gtest/gtest.h>

#include <ostream>
#include <vector>

#include "project/FrameRule.h"

namespace {

// N stands in the code lists, X in the field pairs of the expected frames.
constexpr int N = Project::kNoCode;
constexpr int X = Project::kNoPosition;

struct RuleCase {
    const char* name;
    // Positions 0 to 9 and the next cycle's first field at 10.
    Project::CycleCodes cycle;
    // Always four pairs, even for a short cycle; frames that get no field hold X in both places.
    Project::CycleFrames frames;
    std::vector<bool> matched; // one entry per frame the cycle gives
};

// GoogleTest finds this overload by argument-dependent lookup and prints the name instead of the
// raw bytes of the case.
void PrintTo(const RuleCase& test, std::ostream* out) { *out << test.name; }

// Codes 2k and 2k+1 fill the first and second place of frame k. In the default cadence position 5
// has code 5 and position 6 has code 4, so frame 2 is {6, 5}. A frame matches when both places are
// filled by positions of opposite parity: {0, 2} and {X, 7} do not.
const RuleCase kRuleCases[] = {
    {"default cadence", {{0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 0}, 10}, {{{0, 1}, {2, 3}, {6, 5}, {8, 9}}}, {true, true, true, true}},
    {"the first field of a code wins over a later one", {{0, 1, 2, 3, 2, 3, 4, 5, 6, 7, 0}, 10},
     {{{0, 1}, {2, 3}, {6, 7}, {8, 9}}}, {true, true, true, true}},
    {"code 9 gives frame 3 the next cycle's first field", {{0, 1, 8, 2, 3, 4, 5, 8, 8, 7, 9}, 10},
     {{{0, 1}, {3, 4}, {5, 6}, {10, 9}}}, {true, true, true, true}},
    {"code 9 is not read when frame 3 has its own field", {{0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 9}, 10},
     {{{0, 1}, {2, 3}, {6, 5}, {8, 9}}}, {true, true, true, true}},
    {"code 9 inside the cycle puts the field into no frame", {{0, 1, 2, 3, 4, 5, 9, 7, 8, 8, 0}, 10},
     {{{0, 1}, {2, 3}, {4, 5}, {X, 7}}}, {true, true, true, false}},
    {"no code and code 8 put a field into no frame", {{0, 1, N, 8, 2, 3, 4, 5, 6, 7, N}, 10},
     {{{0, 1}, {4, 5}, {6, 7}, {8, 9}}}, {true, true, true, true}},
    {"fields of one parity do not match", {{0, 8, 1, 2, 3, 4, 5, 6, 7, 8, 0}, 10},
     {{{0, 2}, {3, 4}, {5, 6}, {7, 8}}}, {false, true, true, true}},
    {"a short last cycle gives frames up to the last one it assigns", {{0, 1, 2, 3, 8, 5, N, N, N, N, N}, 6},
     {{{0, 1}, {2, 3}, {X, 5}, {X, X}}}, {true, true, false}},
    {"codes past the clip's end are not read", {{0, 1, 8, 8, N, N, N, N, 6, 7, 9}, 4},
     {{{0, 1}, {X, X}, {X, X}, {X, X}}}, {true}},
    {"a short last cycle that assigns nothing gives no frame", {{8, 8, 8, N, N, N, N, N, N, N, N}, 3},
     {{{X, X}, {X, X}, {X, X}, {X, X}}}, {}},
};

class FrameRuleTest : public testing::TestWithParam<RuleCase> {};

TEST_P(FrameRuleTest, PairsFieldsAndCountsFrames)
{
    const RuleCase& test = GetParam();
    EXPECT_EQ(Project::FramesOfCycle(test.cycle), test.frames);
    const Project::CycleFrames frames = Project::FramesOfCycle(test.cycle);
    // A wrong count ends the test here, so the loop compares only frames the cycle really gives.
    ASSERT_EQ(Project::FrameCountOfCycle(test.cycle), static_cast<int>(test.matched.size()));
    for (std::size_t k = 0; k < test.matched.size(); ++k)
        EXPECT_EQ(Project::HasMatch(frames[k]), test.matched[k]) << "frame " << k;
}

// The case names contain spaces, which GoogleTest does not allow in test names, so the index is
// used.
INSTANTIATE_TEST_SUITE_P(Cases, FrameRuleTest, testing::ValuesIn(kRuleCases),
                         [](const testing::TestParamInfo<RuleCase>& caseInfo) { return "Case" + std::to_string(caseInfo.index); });

TEST(FrameRule, CycleCodesOfReadsTheClipAndItsEnd)
{
    // With 13 fields, index 10 is read twice: as the eleventh code of cycle 0, which still counts
    // 10 fields, and as the first code of cycle 1, which has 3 fields and is padded with N.
    const std::vector<uint8_t> clip{0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 9, 1, 2};
    const Project::CycleCodes first = Project::CycleCodesOf(clip, 0);
    EXPECT_EQ(first.fieldsInClip, 10);
    EXPECT_EQ(first.codes, (std::array<int, 11>{0, 1, 2, 3, 8, 5, 4, 8, 6, 7, 9}));
    const Project::CycleCodes last = Project::CycleCodesOf(clip, 1);
    EXPECT_EQ(last.fieldsInClip, 3);
    EXPECT_EQ(last.codes, (std::array<int, 11>{9, 1, 2, N, N, N, N, N, N, N, N}));
    // Cycle 2 would start at index 20, past the end, and gives zero fields rather than an error.
    EXPECT_EQ(Project::CycleCodesOf(clip, 2).fieldsInClip, 0);
}

} // namespace
