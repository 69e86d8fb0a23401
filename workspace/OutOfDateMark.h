// The mark of an output picture that an edit has made stale: a light dim over it, so that it can still
// be read, and a line over its bottom saying whether the rebuild is on its way or waits for R. The
// output cells and the review view draw it alike.
#pragma once

#include <imgui.h>

namespace OutOfDateMark {

constexpr ImU32 kDim = IM_COL32(0, 0, 0, 48);
constexpr ImU32 kBox = IM_COL32(0, 0, 0, 200);
constexpr ImU32 kTextColor = IM_COL32(255, 204, 77, 255);
constexpr const char* kPressRText = "Out of date: press R";
// While a rebuild is on its way (R, undo, redo, the review view's own).
constexpr const char* kRebuildingText = "Out of date: rebuilding";
constexpr float kMargin = 10.0f;

inline void DrawDim(ImDrawList& drawList, ImVec2 pos, ImVec2 size)
{
    drawList.AddRectFilled(pos, ImVec2(pos.x + size.x, pos.y + size.y), kDim);
}

// The line, over the bottom left of the picture, so that nothing moves.
inline void DrawText(ImDrawList& drawList, ImVec2 pos, ImVec2 size, bool rebuilding)
{
    const char* text = rebuilding ? kRebuildingText : kPressRText;
    const ImVec2 extent = ImGui::CalcTextSize(text);
    const ImVec2 at(pos.x + kMargin, pos.y + size.y - extent.y - kMargin);
    drawList.AddRectFilled(ImVec2(at.x - 4.0f, at.y - 2.0f), ImVec2(at.x + extent.x + 4.0f, at.y + extent.y + 2.0f), kBox);
    drawList.AddText(at, kTextColor, text);
}

} // namespace OutOfDateMark
