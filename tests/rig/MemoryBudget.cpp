// Memory that runs out on cue: the global allocation functions replaced by ones that count the live
// bytes and refuse what would pass a budget.
#include "tests/rig/MemoryBudget.h"

#include <atomic>
#include <cstdlib>
#include <new>

namespace {

// Each block carries its size in front, so that a release knows what it gives back.
constexpr std::size_t kHeader = alignof(std::max_align_t);
constexpr std::size_t kNoBudget = static_cast<std::size_t>(-1);
// Constant-initialised, so allocations made while other globals are being constructed already
// count.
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
    // The header is as long as the strictest fundamental alignment, so the address handed out
    // stays aligned.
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

} // namespace

namespace TestRig {

MemoryBudget::MemoryBudget(std::size_t extraBytes)
{
    // With 1000 bytes live and 100 extra the limit is 1100: a request for 100 passes, one for 101
    // throws.
    g_Budget = g_LiveBytes.load() + extraBytes;
}

MemoryBudget::~MemoryBudget()
{
    // Lifts the limit altogether instead of restoring an earlier one, so budgets must not be
    // nested.
    g_Budget = kNoBudget;
}

} // namespace TestRig

void* operator new(std::size_t size)
{
    return Allocate(size);
}
void* operator new[](std::size_t size)
{
    return Allocate(size);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept
{
    try {
        return Allocate(size);
    } catch (const std::bad_alloc&) {
        return nullptr;
    }
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept
{
    return operator new(size, tag);
}
void operator delete(void* pointer) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer) noexcept
{
    Release(pointer);
}
void operator delete(void* pointer, std::size_t) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer, std::size_t) noexcept
{
    Release(pointer);
}
void operator delete(void* pointer, const std::nothrow_t&) noexcept
{
    Release(pointer);
}
void operator delete[](void* pointer, const std::nothrow_t&) noexcept
{
    Release(pointer);
}
