// Reading a project when memory runs out: the read fails with its own message, and nothing on the
// way out (the half-built document above all) claims memory in a destructor, which would end the
// program. The test program replaces the global allocation functions with ones that refuse to let
// the live bytes exceed a budget while one is set, so the shortage is the same on every run.
#include <gtest/gtest.h>

#include <atomic>
#include <cstddef>
#include <cstdlib>
#include <exception>
#include <new>
#include <string>

#include "project/Compression.h"
#include "project/ProjectFile.h"
#include "tests/project/TestFiles.h"

namespace {

constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kNoBudget = static_cast<std::size_t>(-1);
std::atomic<std::size_t> g_LiveBytes{0};
std::atomic<std::size_t> g_Budget{kNoBudget};

void* Allocate(std::size_t size)
{
    const std::size_t budget = g_Budget.load();
    if (budget != kNoBudget && g_LiveBytes.load() + size > budget)
        throw std::bad_alloc();
    auto* block = static_cast<unsigned char*>(std::malloc(size + kHeader));
    if (!block)
        throw std::bad_alloc();
    *reinterpret_cast<std::size_t*>(block) = size;
    g_LiveBytes += size;
    return block + kHeader;
}

void Release(void* pointer) noexcept
{
    if (!pointer)
        return;
    unsigned char* block = static_cast<unsigned char*>(pointer) - kHeader;
    g_LiveBytes -= *reinterpret_cast<std::size_t*>(block);
    std::free(block);
}

// Sets a budget of extra bytes beyond those live now, for its own lifetime.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t extraBytes) { g_Budget = g_LiveBytes.load() + extraBytes; }
    ~MemoryBudget() { g_Budget = kNoBudget; }
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
};

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept { return operator new(size, tag); }
void operator delete(void* pointer) noexcept { Release(pointer); }
void operator delete[](void* pointer) noexcept { Release(pointer); }
void operator delete(void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete[](void* pointer, std::size_t) noexcept { Release(pointer); }
void operator delete(void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }
void operator delete[](void* pointer, const std::nothrow_t&) noexcept { Release(pointer); }

namespace {

// A million small arrays: the text is 4 MB, the document it makes some 80 MB.
std::string ManySmallArrays()
{
    std::string text = "[";
    for (int i = 0; i < 1'000'000; ++i)
        text += "[0],";
    return text + "[0]]";
}

TEST(MemoryFailure, AReadThatRunsOutOfMemoryFailsWithItsMessage)
{
    const TestFiles::ScratchFolder folder;
    const std::string path = folder.File("large.ivtc");
    const std::string text = ManySmallArrays();
    TestFiles::WriteBytes(path, Project::CompressString(text.data(), text.size(), -1));

    // Enough for the file and its text, not for the document.
    std::string message;
    {
        const MemoryBudget budget(24 * 1024 * 1024);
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
    const MemoryBudget none(0);
    Project::ReleaseDocument(document);
    EXPECT_TRUE(document.is_null());
}

} // namespace
