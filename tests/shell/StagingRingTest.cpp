// The staging ring hands out space that no batch the GPU may still read overlaps, wraps around, and
// frees space only when the GPU finished the batch that held it.
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <ostream>
#include <vector>

#include "shell/StagingRing.h"

namespace {

using Walnut::StagingRing;

// One step: allocate `size` bytes (expecting `offset`, or none), close the open batch, or release
// the batch closed `releaseClosed`-th (1-based).
struct Step {
    // The kind decides which other fields count: Allocate reads size and offset, Release reads
    // releaseClosed, and Close reads none of them.
    enum class Kind { Allocate, Close, Release } kind;
    uint64_t size = 0;
    // An empty optional is itself an expectation: the ring must refuse the allocation.
    std::optional<uint64_t> offset;
    int releaseClosed = 0;
};

Step Take(uint64_t size, std::optional<uint64_t> offset) { return {Step::Kind::Allocate, size, offset, 0}; }
const Step Close{Step::Kind::Close, 0, std::nullopt, 0};
Step Release(int closed) { return {Step::Kind::Release, 0, std::nullopt, closed}; }

struct RingCase {
    const char* name;
    uint64_t alignment;
    std::vector<Step> steps;
};

// GoogleTest finds this overload by argument-dependent lookup and prints a failing case by its
// name rather than as raw bytes.
void PrintTo(const RingCase& c, std::ostream* out)
{
    *out << c.name;
}

class StagingRingTest : public ::testing::TestWithParam<RingCase> {};

TEST_P(StagingRingTest, HandsOutOnlyFreeSpace)
{
    // The offsets in the cases below are worked out for a ring of 1000 bytes, so changing this
    // size invalidates them.
    StagingRing ring(1000);
    std::vector<uint64_t> closed;
    int stepNumber = 0;
    for (const Step& step : GetParam().steps) {
        ++stepNumber;
        switch (step.kind) {
        case Step::Kind::Allocate:
            EXPECT_EQ(ring.Allocate(step.size, GetParam().alignment), step.offset) << "step " << stepNumber;
            break;
        case Step::Kind::Close:
            // Batch ids are kept in closing order, so a step can name a batch before its id is
            // known: Release(2) looks up closed[1].
            closed.push_back(ring.CloseBatch());
            break;
        case Step::Kind::Release:
            // at() throws when a step names a batch that is not closed yet, so a mistyped case
            // fails instead of reading past the vector.
            ring.Release(closed.at(static_cast<size_t>(step.releaseClosed - 1)));
            break;
        }
    }
}

// WrappedHeadStopsAtTheTail in numbers: after 500 and 300 bytes the head is at 800, and releasing
// batch 1 frees 0 to 500. The 450 bytes do not fit in the last 200, so they go to 0. Another 60
// would end at 510, inside batch 2, while 50 end exactly at its start. In AlignsEachOffset the
// third allocation ends at 812, and the next multiple of 256 is 1024, past the ring.
INSTANTIATE_TEST_SUITE_P(
    Cases, StagingRingTest,
    ::testing::Values(
        RingCase{"FillsInOrder", 1, {Take(400, 0), Take(400, 400), Take(200, 800), Take(1, std::nullopt)}},
        RingCase{"AlignsEachOffset", 256, {Take(10, 0), Take(10, 256), Take(300, 512), Take(200, std::nullopt)}},
        RingCase{"LargerThanTheRingNeverFits", 1, {Take(1001, std::nullopt), Take(1000, 0)}},
        RingCase{"SpaceOfAnOpenOrUnfinishedBatchStaysTaken", 1,
                 {Take(600, 0), Take(600, std::nullopt), Close, Take(600, std::nullopt)}},
        RingCase{"WrapsToTheStartOnceTheOldestBatchIsDone", 1,
                 {Take(400, 0), Close, Take(400, 400), Close, Release(1), Take(300, 0), Take(100, 300),
                  Take(1, std::nullopt)}},
        RingCase{"WrappedHeadStopsAtTheTail", 1,
                 {Take(500, 0), Close, Take(300, 500), Close, Release(1), Take(450, 0), Take(60, std::nullopt),
                  Take(50, 450)}},
        RingCase{"AFinishedBatchFreesEveryEarlierOne", 1,
                 {Take(300, 0), Close, Take(300, 300), Close, Take(300, 600), Close, Release(2), Take(600, 0),
                  Take(1, std::nullopt)}},
        RingCase{"EmptyRingStartsAgainAtZero", 1,
                 {Take(700, 0), Close, Release(1), Take(900, 0)}},
        RingCase{"BatchWithoutSpaceInTheSequence", 1,
                 {Take(500, 0), Close, Close, Take(400, 500), Close, Release(2), Take(600, std::nullopt),
                  Take(500, 0)}}),
    [](const ::testing::TestParamInfo<RingCase>& param) { return std::string(param.param.name); });

} // namespace
