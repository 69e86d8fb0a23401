// The label that the field and output cells draw over their image: a box in the cell's top-left
// corner, about a fifth of the cell's height, so that the picture the user judges stays free, in the
// colour of its action code.
#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cmath>
#include <string_view>

#include <imgui.h>

#include "project/Schema.h"
#include "workspace/ExampleLayer.h"

namespace CellLabel {

// The label font's own size; smaller cells scale it down, never up.
constexpr float kFontSize = 64.0f;
constexpr float kCellHeightShare = 0.2f;
constexpr ImU32 kTextColor = 0xFFFFFFFF;
// A thin dark line around boxes and borders, so that they read on pictures of their own colour.
constexpr ImU32 kOutlineColor = 0xFF141414;
constexpr float kOutlineThickness = 1.0f;
// At the full size: the box starts this far below the top of the text line, where the label font's
// glyphs begin, and this far left of the text. Both scale with the font.
constexpr float kBoxTopInset = 5.0f;
constexpr float kBoxLeftMargin = 4.0f;
// The box of an entry that is not a valid code: a neutral grey with the alpha of the other boxes.
constexpr ImU32 kInvalidEntryColor = 0xC8808080;

// The label's font size in a cell of this height, in whole pixels.
inline float FontSize(float cellHeight)
{
    return std::min(kFontSize, std::floor(cellHeight * kCellHeightShare));
}

// Draws text on a filled box whose top-left corner is the cell's: the box reaches kBoxLeftMargin left
// of the text and rightMargin right of it (both at full size), from kBoxTopInset below the text's top
// to its bottom, and has a thin dark outline.
inline void Draw(ImDrawList& drawList, ImVec2 cellPos, ImVec2 cellSize, std::string_view text, ImU32 boxColor,
                 float rightMargin)
{
    const float size = FontSize(cellSize.y);
    if (size < 1.0f)
        return;
    const float scale = size / kFontSize;
    // The shell sets the label font right after it builds the atlas; the UI font stands in should a
    // cell ever be drawn before that, rather than failing.
    ImFont* font = g_LabelFont ? g_LabelFont : ImGui::GetFont();
    const char* begin = text.data();
    const char* end = text.data() + text.size();
    const ImVec2 ts = font->CalcTextSizeA(size, FLT_MAX, 0.0f, begin, end);
    const ImVec2 tp(cellPos.x + kBoxLeftMargin * scale, cellPos.y - kBoxTopInset * scale);
    const ImVec2 boxMax(tp.x + ts.x + rightMargin * scale, tp.y + ts.y);
    drawList.AddRectFilled(cellPos, boxMax, boxColor, 0.0f);
    drawList.AddRect(cellPos, boxMax, kOutlineColor, 0.0f, 0, kOutlineThickness);
    drawList.AddText(font, size, tp, kTextColor, begin, end);
}

// Dark lines along both edges of a border drawn with AddRect(min, min + size, thickness), which
// covers thickness / 2 on either side of a line half a pixel inside the rectangle.
inline void OutlineBorder(ImDrawList& drawList, ImVec2 min, ImVec2 size, float thickness)
{
    // The border covers from half a pixel plus thickness / 2 outside the rectangle's edge line to as
    // far inside; each outline is one pixel beyond that.
    const float pad = thickness * 0.5f + 0.5f;
    const ImVec2 max(min.x + size.x, min.y + size.y);
    drawList.AddRect(ImVec2(min.x - pad, min.y - pad), ImVec2(max.x + pad, max.y + pad), kOutlineColor, 0.0f, 0,
                     kOutlineThickness);
    drawList.AddRect(ImVec2(min.x + pad, min.y + pad), ImVec2(max.x - pad, max.y - pad), kOutlineColor, 0.0f, 0,
                     kOutlineThickness);
}

} // namespace CellLabel

// The colour of an action code's label box. The code is taken as an int so that a value from a
// hand-edited file such as 265 cannot wrap into a valid 8-bit code; values outside 0 to 9 get the
// neutral grey.
inline ImU32 ActionColor(int code)
{
    // The two codes of one output frame share a colour (red, blue, green, violet); 8, no frame, is
    // silver; 9 is opaque orange like the scene-change bar.
    static constexpr std::array<ImU32, Schema::kCodeCount> kColors = {
        0xC82222B2, 0xC82222B2, 0xC8CD0000, 0xC8CD0000, 0xC8008000,
        0xC8008000, 0xC8D30094, 0xC8D30094, 0xC8C0C0C0, 0xFF0080FF};
    if (code < 0 || code >= static_cast<int>(kColors.size()))
        return CellLabel::kInvalidEntryColor;
    return kColors[static_cast<size_t>(code)];
}
