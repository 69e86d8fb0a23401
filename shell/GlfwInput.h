#pragma once

struct GLFWwindow;

namespace Walnut {

// Installs the window's input callbacks. Keys, mouse buttons, pointer positions, characters and
// scrolling go into one InputQueue in arrival order; window focus, the pointer entering and monitors
// go straight to Dear ImGui's GLFW backend (initialised without callbacks of its own).
void InstallInputCallbacks(GLFWwindow* window);

// Starts the platform side of a UI frame (call right before ImGui::NewFrame): applies this frame's
// share of the queued input and runs the GLFW backend's frame start, keeping the pointer and the
// buttons as the queue delivered them rather than the window system's live state.
void BeginInputFrame();

// Input is waiting for later frames (see InputQueue): frames must keep coming until it is applied.
bool InputWaiting();

// Removes the callbacks and forgets any queued input.
void RemoveInputCallbacks(GLFWwindow* window);

} // namespace Walnut
