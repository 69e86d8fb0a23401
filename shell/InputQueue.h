// Input events in arrival order, and how many of them one frame applies.
#pragma once

#include <deque>
#include <functional>

namespace Walnut {

// One input event as the window system reports it.
struct InputEvent {
    enum class Source { Key, MouseButton, MousePosition, Character, Scroll };
    Source source = Source::Key;
    int code = 0;     // keys: GLFW key code; buttons: GLFW mouse button; characters: the code point
    int scancode = 0; // keys only
    int action = 0;   // keys and buttons: GLFW_PRESS, GLFW_RELEASE or GLFW_REPEAT
    int mods = 0;
    double x = 0.0; // mouse position (or the position's absence, see kNoPosition) and scroll offsets
    double y = 0.0;
};

// The pointer left the window: no position.
constexpr double kNoPosition = -3.4e38;

// The window's input in arrival order, handed to the UI frame by frame.
//
// Dear ImGui 1.86 has no event queue: it samples the key, button and pointer states once per frame
// and applies every key pressed in that frame against one view and one hover. Handing it everything
// that arrived during a slow frame would reorder the input (J, J, 3 would reach the workspace as a
// frame with J and 3, then one with J, editing the wrong cycle) and apply a key with a pointer
// position that came after it. So the queue is applied strictly in order, and a frame takes events
// only up to:
// - its first press of a key or button: a press may change what the following input means (a cycle
//   change, a dialog opening), so whatever comes after it waits for the next frame, which shows the
//   press's effect; the pointer positions before the press go with it, so it gets the hover it had;
// - a modifier's press or release after that first press: the frame must see the press with the
//   modifiers it was typed with (Ctrl+S stays a save however quickly Ctrl is let go);
// - a second change of a key or button in this frame: the frame must see the key down, the next one
//   up, or the tap would be lost.
// Releases of other inputs, characters (Dear ImGui queues those itself) and positions before the
// first press join the frame. Repeats are dropped: the library makes its own from the held state.
class InputQueue {
public:
    void Receive(const InputEvent& event);
    // Hands the events of the next frame to `deliver`, in order. Call once per frame before it starts.
    void DeliverFrame(const std::function<void(const InputEvent&)>& deliver);
    // Events are waiting for a later frame: the caller must keep frames coming.
    bool HasWaiting() const { return !m_Waiting.empty(); }
    void Clear() { m_Waiting.clear(); }

private:
    std::deque<InputEvent> m_Waiting;
};

} // namespace Walnut
