// Memory that runs out on cue, the same on every run: a test program that compiles
// tests/rig/MemoryBudget.cpp in (it replaces the global allocation functions, so only programs of
// their own do) can refuse every allocation that would take the live bytes past a budget.
#pragma once

#include <cstddef>

namespace TestRig {

// Sets a budget of extra bytes beyond those live now, for its own lifetime: an allocation that would
// exceed it throws std::bad_alloc, as when the system has no more to give.
class MemoryBudget {
public:
    explicit MemoryBudget(std::size_t extraBytes);
    ~MemoryBudget();
    MemoryBudget(const MemoryBudget&) = delete;
    MemoryBudget& operator=(const MemoryBudget&) = delete;
};

} // namespace TestRig
