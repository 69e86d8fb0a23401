// GPU releases held back until the frames that may still use them have finished.
#include "shell/ReleaseQueue.h"

#include <iterator>
#include <utility>

namespace Walnut {

ReleaseQueue::ReleaseQueue(uint32_t frameSlots) : m_BySlot(frameSlots) {}

void ReleaseQueue::Defer(std::function<void()> release)
{
    m_Unsubmitted.push_back(std::move(release));
}

void ReleaseQueue::FrameSubmitted(uint32_t slot)
{
    std::vector<std::function<void()>>& waiting = m_BySlot[slot];
    // Appended, so releases still waiting in this slot are kept.
    waiting.insert(waiting.end(), std::make_move_iterator(m_Unsubmitted.begin()),
                   std::make_move_iterator(m_Unsubmitted.end()));
    m_Unsubmitted.clear();
}

void ReleaseQueue::FrameCompleted(uint32_t slot)
{
    Run(m_BySlot[slot]);
}

void ReleaseQueue::ReleaseAll()
{
    // A release deferred by one of these lands in m_Unsubmitted, which runs last and so picks it
    // up.
    for (std::vector<std::function<void()>>& releases : m_BySlot)
        Run(releases);
    Run(m_Unsubmitted);
}

void ReleaseQueue::Run(std::vector<std::function<void()>>& releases)
{
    // A release may defer further objects; take the list first so those land in a fresh one.
    std::vector<std::function<void()>> due;
    due.swap(releases);
    for (std::function<void()>& release : due)
        release();
}

} // namespace Walnut
