// The staging ring's offsets: space taken at the head, freed at the tail as batches finish.
#include "shell/StagingRing.h"

namespace Walnut {

std::optional<uint64_t> StagingRing::Allocate(uint64_t size, uint64_t alignment)
{
    if (size > m_Capacity)
        return std::nullopt;
    if (Empty())
        m_Head = m_Tail = 0;
    const uint64_t aligned = (m_Head + alignment - 1) & ~(alignment - 1);
    // In use: [tail, head), or once the head has wrapped, [tail, capacity) and [0, head).
    const bool wrapped = !Empty() && m_Head <= m_Tail;
    std::optional<uint64_t> offset;
    if (wrapped) {
        if (aligned + size <= m_Tail)
            offset = aligned;
    } else if (aligned + size <= m_Capacity) {
        offset = aligned;
    } else if (size <= m_Tail) {
        offset = 0; // the rest of the buffer's end stays unused this round
    }
    if (offset) {
        m_Head = *offset + size;
        m_Open = true;
    }
    return offset;
}

uint64_t StagingRing::CloseBatch()
{
    const uint64_t number = m_NextBatch++;
    if (m_Open)
        m_Batches.push_back({number, m_Head});
    m_Open = false;
    return number;
}

void StagingRing::Release(uint64_t batch)
{
    while (!m_Batches.empty() && m_Batches.front().number <= batch) {
        m_Tail = m_Batches.front().end;
        m_Batches.pop_front();
    }
}

} // namespace Walnut
