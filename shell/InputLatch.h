#pragma once

#include <deque>
#include <functional>
#include <set>
#include <utility>

namespace Walnut {

// One key or mouse-button event as GLFW reports it.
struct InputEvent {
    enum class Source { Key, MouseButton };
    Source source = Source::Key;
    int code = 0;     // GLFW key code or mouse button
    int scancode = 0; // keys only
    int action = 0;   // GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
    int mods = 0;
};

// Dear ImGui 1.86 samples key and button states once per frame and has no event queue, so a key
// tapped between two frames (common while a slow frame blocks) would never be seen. The latch lets
// each key and button change state at most once per frame: a change that comes after another one of
// the same input in the same frame waits, in order, for the following frames. Every press is thus
// seen down by at least one frame, and every release by one frame too.
class InputLatch {
public:
    explicit InputLatch(std::function<void(const InputEvent&)> deliver);

    // An event from the window system, delivered now or held back.
    void Receive(const InputEvent& event);
    // A UI frame has read the input states: held-back events are delivered, at most one change per
    // input. Call it before the next frame's events are polled.
    void FrameRead();

private:
    using InputId = std::pair<InputEvent::Source, int>;

    bool TryDeliver(const InputEvent& event);
    bool IsHeldBack(InputId input) const;

    std::function<void(const InputEvent&)> m_Deliver;
    std::set<InputId> m_ChangedThisFrame;
    std::deque<InputEvent> m_HeldBack;
};

} // namespace Walnut
