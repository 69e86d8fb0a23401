// The input queue: events taken in order, a frame's share at a time.
#include "shell/InputQueue.h"

#include <algorithm>
#include <utility>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace Walnut {

namespace {

bool IsKeyOrButton(const InputEvent& event)
{
    return event.source == InputEvent::Source::Key || event.source == InputEvent::Source::MouseButton;
}

bool IsModifier(const InputEvent& event)
{
    return event.source == InputEvent::Source::Key && event.code >= GLFW_KEY_LEFT_SHIFT
        && event.code <= GLFW_KEY_RIGHT_SUPER;
}

} // namespace

void InputQueue::Receive(const InputEvent& event)
{
    if (IsKeyOrButton(event) && event.action == GLFW_REPEAT)
        return;
    m_Waiting.push_back(event);
}

void InputQueue::DeliverFrame(const std::function<void(const InputEvent&)>& deliver)
{
    std::vector<std::pair<InputEvent::Source, int>> changed;
    bool pressed = false;
    while (!m_Waiting.empty()) {
        const InputEvent event = m_Waiting.front();
        if (IsKeyOrButton(event)) {
            const std::pair<InputEvent::Source, int> input{event.source, event.code};
            const bool isPress = event.action == GLFW_PRESS;
            // A modifier going down or up after a press would change what that press means (Ctrl+S
            // taken as S when Ctrl is let go first): it waits for the next frame too.
            if ((pressed && (isPress || IsModifier(event)))
                || std::find(changed.begin(), changed.end(), input) != changed.end())
                return;
            changed.push_back(input);
            pressed = pressed || isPress;
        } else if (event.source != InputEvent::Source::Character && pressed) {
            // Pointer moves and scrolling after a press would change the hover it is applied with.
            return;
        }
        m_Waiting.pop_front();
        deliver(event);
    }
}

} // namespace Walnut
