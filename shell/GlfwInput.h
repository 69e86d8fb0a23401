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

// Removes the callbacks and forgets any held-back input.
void RemoveInputCallbacks(GLFWwindow* window);

} // namespace Walnut
