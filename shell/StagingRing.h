// A staging buffer's space handed out as a ring of batches.
#pragma once

#include <cstdint>
#include <deque>
#include <optional>

namespace Walnut {

// The space of a persistent staging buffer handed out as a ring: uploads take space at the head, in
// batches that the GPU is given one at a time and finishes in order; a finished batch frees its space
// at the tail. Plain offsets only: the buffer itself is the caller's.
class StagingRing {
public:
    explicit StagingRing(uint64_t capacity) : m_Capacity(capacity) {}

    uint64_t Capacity() const { return m_Capacity; }
    // The offset of `size` free bytes at a multiple of `alignment` (a power of two), joining the
    // open batch; none when they do not fit beside the space still in use.
    std::optional<uint64_t> Allocate(uint64_t size, uint64_t alignment);
    // The open batch was handed to the GPU: returns its number (also for a batch without space).
    uint64_t CloseBatch();
    // The GPU finished the batch of this number, and every earlier one: their space is free.
    void Release(uint64_t batch);
    // No space is in use: the capacity may change.
    bool Empty() const { return !m_Open && m_Batches.empty(); }
    // Only while Empty().
    void Resize(uint64_t capacity) { m_Capacity = capacity; }

private:
    struct Batch {
        uint64_t number;
        uint64_t end; // the head when the batch was closed
    };

    uint64_t m_Capacity;
    uint64_t m_Head = 0; // where the next allocation goes
    uint64_t m_Tail = 0; // where the oldest space in use starts
    bool m_Open = false; // the open batch holds space
    uint64_t m_NextBatch = 1;
    std::deque<Batch> m_Batches;
};

} // namespace Walnut
