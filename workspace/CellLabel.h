// The large label that the field and output cells draw over their image.
#pragma once

#include <cfloat>
#include <string_view>

#include <imgui.h>

#include "workspace/ExampleLayer.h"

namespace CellLabel {

constexpr float kFontSize = 64.0f;
constexpr ImU32 kTextColor = 0xFFFFFFFF;
// The box starts this far below the top of the text line, where the label font's glyphs begin.
constexpr float kBoxTopInset = 5.0f;
constexpr float kBoxLeftMargin = 4.0f;

// Draws text centred in the cell on a filled box that reaches kBoxLeftMargin left of the text and
// rightMargin right of it, from kBoxTopInset below the text's top to its bottom.
inline void Draw(ImDrawList& drawList, ImVec2 cellPos, ImVec2 cellSize, std::string_view text, ImU32 boxColor,
                 float rightMargin)
{
    // The shell sets the label font right after it builds the atlas; the UI font stands in should a
    // cell ever be drawn before that, rather than failing.
    ImFont* font = g_LabelFont ? g_LabelFont : ImGui::GetFont();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 ts = font->CalcTextSizeA(kFontSize, FLT_MAX, 0.0f, begin, end);
    const ImVec2 tp(cellSize.x * 0.5f + cellPos.x - ts.x * 0.5f, cellSize.y * 0.5f + cellPos.y - ts.y * 0.5f);
    drawList.AddRectFilled(ImVec2(tp.x - kBoxLeftMargin, tp.y + kBoxTopInset),
                           ImVec2(tp.x + ts.x + rightMargin, tp.y + ts.y), boxColor, 0.0f);
    drawList.AddText(font, kFontSize, tp, kTextColor, begin, end);
}

} // namespace CellLabel
