// The host window that carries the menu bar and the layers, drawn the same by the shell and the
// test rig.
#pragma once

#include <functional>
#include <memory>
#include <vector>

#include "shell/Walnut/Layer.h"

namespace Walnut {

// Draws one frame's host window: the window "DockSpace Demo" that fills the main viewport's work
// area and carries the menu bar, with every layer's RenderUI inside it. The shell's frame loop and
// the headless test rig share it, so both run the same frame. Call between ImGui::NewFrame and
// ImGui::Render.
void DrawHostWindow(const std::function<void()>& menuBarHandler, const std::vector<std::shared_ptr<Layer>>& layers);

} // namespace Walnut
