// Reads back what a frame drew: the axis-aligned quads of the last frame's draw data (filled
// rectangles with rounding 0, images, glyphs, and the sides of an outline drawn without
// anti-aliasing), and the text of a tooltip.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <imgui.h>

namespace Walnut {
class Image;
}

namespace ViewsTest {

struct Quad {
    ImVec2 min;
    ImVec2 max;
    ImU32 color = 0;
    ImTextureID texture = nullptr;
    // All four corners sample one texel: a filled rectangle or an outline side (the font atlas's
    // white pixel), as opposed to a glyph or an image.
    bool solid = false;
    ImVec2 uvAtMin; // the texture coordinate at the corner min

    float Width() const { return max.x - min.x; }
    float Height() const { return max.y - min.y; }
    ImVec2 Center() const { return ImVec2((min.x + max.x) * 0.5f, (min.y + max.y) * 0.5f); }
};

// Every quad of the draw data: two triangles (0, 1, 2) and (0, 2, 3) over four consecutive vertices of
// one colour at the corners of an axis-aligned rectangle. Other primitives are skipped.
std::vector<Quad> ReadQuads(const ImDrawData& drawData);

std::vector<Quad> SolidQuadsOfColor(const std::vector<Quad>& quads, ImU32 color);

// The quad that draws the image (headless, its texture handle is the image itself).
std::optional<Quad> ImageQuad(const std::vector<Quad>& quads, const Walnut::Image& image);

// The text of the tooltip shown in the last frame, read from its glyphs in the UI font; spaces draw
// no glyph and are left out ("Field 7" reads "Field7"). Empty when no tooltip is shown.
std::string TooltipText(const ImDrawData& drawData);
// The text of the windows whose name starts with windowName, read the same way.
std::string WindowText(const ImDrawData& drawData, std::string_view windowName);
// Only the glyphs drawn in that colour, e.g. ImGuiCol_TextDisabled's for the greyed items of a menu.
std::string WindowTextOfColor(const ImDrawData& drawData, std::string_view windowName, ImU32 color);

} // namespace ViewsTest
