// One queued input event applied to Dear ImGui's input state.
#include "shell/ImGuiInput.h"

#include <cfloat>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>

namespace Walnut {

void ApplyInputEvent(ImGuiIO& io, const InputEvent& event)
{
    const bool down = event.action == GLFW_PRESS;
    switch (event.source) {
    case InputEvent::Source::Key:
        // GLFW reports an unknown key as code -1, which would index before the array. A repeat
        // must stop here because `down` is true only for a press, so it would mark a held key as
        // up.
        if (event.code < 0 || event.code >= IM_ARRAYSIZE(io.KeysDown) || event.action == GLFW_REPEAT)
            return;
        io.KeysDown[event.code] = down;
        // Worked out from both sides after the key is stored, so letting go of left Ctrl while
        // right Ctrl is held keeps KeyCtrl set.
        io.KeyCtrl = io.KeysDown[GLFW_KEY_LEFT_CONTROL] || io.KeysDown[GLFW_KEY_RIGHT_CONTROL];
        io.KeyShift = io.KeysDown[GLFW_KEY_LEFT_SHIFT] || io.KeysDown[GLFW_KEY_RIGHT_SHIFT];
        io.KeyAlt = io.KeysDown[GLFW_KEY_LEFT_ALT] || io.KeysDown[GLFW_KEY_RIGHT_ALT];
        io.KeySuper = io.KeysDown[GLFW_KEY_LEFT_SUPER] || io.KeysDown[GLFW_KEY_RIGHT_SUPER];
        return;
    case InputEvent::Source::MouseButton:
        if (event.code >= 0 && event.code < IM_ARRAYSIZE(io.MouseDown) && event.action != GLFW_REPEAT)
            io.MouseDown[event.code] = down;
        return;
    case InputEvent::Source::MousePosition:
        // Dear ImGui takes -FLT_MAX in both coordinates as no mouse, so nothing is hovered.
        io.MousePos = event.x <= kNoPosition ? ImVec2(-FLT_MAX, -FLT_MAX)
                                             : ImVec2(static_cast<float>(event.x), static_cast<float>(event.y));
        return;
    case InputEvent::Source::Character:
        if (event.code > 0)
            io.AddInputCharacter(static_cast<unsigned int>(event.code));
        return;
    case InputEvent::Source::Scroll:
        // Added rather than assigned, since one frame may apply several scroll events: two of 1.0
        // must scroll by 2.0.
        io.MouseWheelH += static_cast<float>(event.x);
        io.MouseWheel += static_cast<float>(event.y);
        return;
    }
}

} // namespace Walnut
