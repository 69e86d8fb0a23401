// The filter created from a project that does not fit in memory: the creation fails with the
// filter's error, and the host goes on; before, the half-read document's destruction ran out of
// memory itself and ended the host.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <string>

#include "project/Compression.h"
#include "tests/plugin/IvtcCoreFixture.h"
#include "tests/rig/MemoryBudget.h"

namespace {

TEST_F(IvtcCoreTest, AProjectThatRunsOutOfMemoryFailsTheCreation)
{
    // A million small arrays: 4 MB of text, some 80 MB as a document. At the top level, so that the
    // JSON library's own destruction of the half-built document needs a list as long as the array.
    std::string text = "[";
    for (int i = 0; i < 1'000'000; ++i)
        text += "[0],";
    text += "[0]]";
    const std::string path = testing::TempDir() + "ivtc_memory.ivtc";
    std::ofstream(path, std::ios::binary) << Project::CompressString(text.data(), text.size(), -1);
    text.clear();
    text.shrink_to_fit();

    VSNode* clip = SeparateFields(PatternClip("format=YUV420P8 width=96 height=32 field_order=tff frames=10", true));
    IvtcResult result;
    {
        // Enough for the file and its text, not for the document.
        const TestRig::MemoryBudget budget(24 * 1024 * 1024);
        result = Ivtc(clip, path, 0);
    }
    EXPECT_EQ(result.clip, nullptr);
    EXPECT_EQ(result.error, "IVTC: cannot read project file \"" + path + "\": there is not enough memory to read the project");

    // With the memory back, the same file is read through, to the planner's refusal of a document
    // that is no object.
    EXPECT_EQ(Ivtc(clip, path, 0).error, "IVTC: the project document is not a JSON object");
    std::remove(path.c_str());
}

} // namespace
