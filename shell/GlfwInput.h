// The window's input: GLFW's events queued in arrival order and applied a frame at a time.
#pragma once

#include <functional>

struct GLFWwindow;

namespace Walnut {

// Installs the window's input callbacks. Keys, mouse buttons, pointer positions, characters and
// scrolling go into one InputQueue in arrival order; window focus, the pointer entering and monitors
// go straight to Dear ImGui's GLFW backend (initialised without callbacks of its own). Every event
// also calls onEvent, so the frame loop knows there is something to draw.
void InstallInputCallbacks(GLFWwindow* window, std::function<void()> onEvent);

// Starts the platform side of a UI frame (call right before ImGui::NewFrame): applies this frame's
// share of the queued input and runs the GLFW backend's frame start, keeping the pointer and the
// buttons as the queue delivered them rather than the window system's live state.
void BeginInputFrame();

// Frames must keep coming without new events: queued input waits for later frames (see InputQueue),
// a key or button is held (the library repeats keys and follows drags frame by frame) or a text
// field takes typing (its caret blinks).
bool InputGoingOn();

// Removes the callbacks and forgets any queued input.
void RemoveInputCallbacks(GLFWwindow* window);

} // namespace Walnut
