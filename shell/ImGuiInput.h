// Feeding one input event to Dear ImGui as the GLFW backend would.
#pragma once

#include <imgui.h>

#include "shell/InputQueue.h"

namespace Walnut {

// Applies one event to Dear ImGui's input state as the library's GLFW backend would (keys by GLFW key
// code, the modifiers from the keys held), with the pointer position taken from the event rather than
// from the window system's live state. The shell and the headless test rig both feed the UI this way.
void ApplyInputEvent(ImGuiIO& io, const InputEvent& event);

} // namespace Walnut
