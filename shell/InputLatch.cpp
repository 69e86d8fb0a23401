#include "shell/InputLatch.h"

#include <algorithm>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace Walnut {

InputLatch::InputLatch(std::function<void(const InputEvent&)> deliver) : m_Deliver(std::move(deliver)) {}

void InputLatch::Receive(const InputEvent& event)
{
    // Events of one input keep their order: nothing overtakes an event that is held back.
    if (IsHeldBack({event.source, event.code}) || !TryDeliver(event))
        m_HeldBack.push_back(event);
}

void InputLatch::FrameRead()
{
    m_ChangedThisFrame.clear();
    std::deque<InputEvent> waiting;
    waiting.swap(m_HeldBack);
    for (const InputEvent& event : waiting) {
        if (IsHeldBack({event.source, event.code}) || !TryDeliver(event))
            m_HeldBack.push_back(event);
    }
}

bool InputLatch::TryDeliver(const InputEvent& event)
{
    const InputId input{event.source, event.code};
    // A repeat changes no state, so it never waits for a frame of its own.
    if (event.action != GLFW_REPEAT) {
        if (!m_ChangedThisFrame.insert(input).second)
            return false;
    }
    m_Deliver(event);
    return true;
}

bool InputLatch::IsHeldBack(InputId input) const
{
    return std::any_of(m_HeldBack.begin(), m_HeldBack.end(), [&](const InputEvent& waiting) {
        return waiting.source == input.first && waiting.code == input.second;
    });
}

} // namespace Walnut
