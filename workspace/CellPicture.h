// The picture of a field or output cell, drawn as the cell's item so that hovering works the same in
// every state.
#pragma once

#include <imgui.h>

#include "shell/Walnut/Image.h"
#include "workspace/ExampleLayer.h"

namespace CellPicture {

// A picture that still belongs to the previous cycle is drawn at this brightness until its own arrives.
constexpr float kPreviousBrightness = 0.35f;
// What an image shows before its first picture has arrived.
constexpr ImU32 kPlaceholderColor = 0xFF303030;

inline void Draw(const Walnut::Image& image, ExampleLayer::SlotPicture state, ImVec2 size)
{
    if (state == ExampleLayer::SlotPicture::None) {
        const ImVec2 pos = ImGui::GetCursorScreenPos();
        ImGui::GetWindowDrawList()->AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), kPlaceholderColor);
    }
    const float brightness = state == ExampleLayer::SlotPicture::Previous ? kPreviousBrightness : 1.0f;
    const ImVec4 tint(brightness, brightness, brightness, 1.0f);
    ImGui::Image(image.TextureId(), size, ImVec2(0.0f, 0.0f), ImVec2(1.0f, 1.0f), tint);
}

} // namespace CellPicture
