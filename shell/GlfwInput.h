#pragma once

struct GLFWwindow;

namespace Walnut {

// Installs the window's input callbacks. They feed Dear ImGui's GLFW backend (initialised without
// callbacks of its own); key and mouse-button events pass through an InputLatch so that no tap is
// lost between two frames. Characters, scrolling, focus, cursor enter and monitors go straight on.
void InstallInputCallbacks(GLFWwindow* window);

// Call once per frame loop iteration before polling events: the previous UI frame has read the
// input, so held-back key and button changes can go to the backend now.
void DeliverHeldBackInput();

// Call right after the GLFW backend's NewFrame: that backend reads the mouse buttons' live state
// from GLFW, which would undo a release or press the latch is still holding back; the buttons are set
// to the states the latch has delivered instead.
void ApplyLatchedMouseButtons();

// Removes the callbacks and forgets any held-back input.
void RemoveInputCallbacks(GLFWwindow* window);

} // namespace Walnut
