// Reading a project when memory runs out: the read fails with its own message, and nothing on the
// way out (the half-built document above all) claims memory in a destructor, which would end the
// program.
#include <gtest/gtest.h>

#include <exception>
#include <string>

#include "project/Compression.h"
#include "project/ProjectFile.h"
#include "tests/project/TestFiles.h"
#include "tests/rig/MemoryBudget.h"
#include "tests/rig/ScratchFolder.h"

namespace {

// A million small arrays: the text is 4 MB, the document it makes some 80 MB. At the top level, so
// that the JSON library's own destruction of the half-built document needs a list as long as the
// array.
std::string ManySmallArrays()
{
    std::string text = "[";
    for (int i = 0; i < 1'000'000; ++i)
        text += "[0],";
    return text + "[0]]";
}

TEST(MemoryFailure, AReadThatRunsOutOfMemoryFailsWithItsMessage)
{
    const TestRig::ScratchFolder folder;
    const std::string path = folder.Path("large.ivtc");
    const std::string text = ManySmallArrays();
    TestFiles::WriteBytes(path, Project::CompressString(text.data(), text.size(), -1));

    // Enough for the file and its text, not for the document.
    std::string message;
    {
        const TestRig::MemoryBudget budget(24 * 1024 * 1024);
        try {
            Project::ReadStoredProject(path);
        } catch (const std::exception& error) {
            message = error.what();
        }
    }
    EXPECT_EQ(message, "there is not enough memory to read the project");

    // With the memory back, the same file reads.
    EXPECT_NO_THROW(Project::ReadProjectFile(path));
}

TEST(MemoryFailure, ReleasingADocumentClaimsNoMemory)
{
    nlohmann::json document = Project::ParseDocument(ManySmallArrays());
    const TestRig::MemoryBudget none(0);
    Project::ReleaseDocument(document);
    EXPECT_TRUE(document.is_null());
}

} // namespace
