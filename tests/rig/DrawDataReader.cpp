// Reading rectangles, images and text back from a frame's draw data.
#include "tests/rig/DrawDataReader.h"

#include <array>
#include <string_view>

#include <imgui_internal.h>

#include "shell/Walnut/Image.h"

namespace ViewsTest {

namespace {

// Checks whether the six indices from firstIndex on draw one rectangle, and gives nothing for any
// other shape. It reads all six without a bounds check of its own, so the caller must know that
// they lie inside the command.
std::optional<Quad> QuadAt(const ImDrawList& list, const ImDrawCmd& command, unsigned int firstIndex)
{
    const ImDrawIdx* indices = list.IdxBuffer.Data + firstIndex;
    const unsigned int base = indices[0];
    // With base 8 the indices must read 8, 9, 10, 8, 10, 11.
    const std::array<unsigned int, 6> expected = {base, base + 1, base + 2, base, base + 2, base + 3};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (indices[i] != expected[i])
            return std::nullopt;
    }
    // Indices count from the command's VtxOffset, not from the start of the vertex buffer, so the
    // offset is added before the range check.
    const unsigned int firstVertex = command.VtxOffset + base;
    if (firstVertex + 4 > static_cast<unsigned int>(list.VtxBuffer.Size))
        return std::nullopt;
    const ImDrawVert* corners = list.VtxBuffer.Data + firstVertex;

    Quad quad;
    quad.min = quad.max = corners[0].pos;
    quad.color = corners[0].col;
    quad.texture = command.TextureId;
    quad.solid = true;
    for (int i = 0; i < 4; ++i) {
        if (corners[i].col != quad.color)
            return std::nullopt;
        quad.min = ImMin(quad.min, corners[i].pos);
        quad.max = ImMax(quad.max, corners[i].pos);
        if (corners[i].uv.x != corners[0].uv.x || corners[i].uv.y != corners[0].uv.y)
            quad.solid = false;
    }
    // Each corner of the bounding box must be a vertex: the four vertices span an axis-aligned
    // rectangle, not a sheared or rotated quad.
    for (int i = 0; i < 4; ++i) {
        // Exact comparison of floats works here because min and max were copied from these same
        // corners.
        const bool onX = corners[i].pos.x == quad.min.x || corners[i].pos.x == quad.max.x;
        const bool onY = corners[i].pos.y == quad.min.y || corners[i].pos.y == quad.max.y;
        if (!onX || !onY)
            return std::nullopt;
        if (corners[i].pos.x == quad.min.x && corners[i].pos.y == quad.min.y)
            quad.uvAtMin = corners[i].uv;
    }
    // Corners 0 and 2 are the ends of the diagonal both triangles share. If they agree in x or y,
    // the triangles do not fill the box, as with a rectangle of zero width.
    if (corners[0].pos.x == corners[2].pos.x || corners[0].pos.y == corners[2].pos.y)
        return std::nullopt;
    return quad;
}

std::vector<Quad> QuadsOfList(const ImDrawList& list)
{
    std::vector<Quad> quads;
    for (const ImDrawCmd& command : list.CmdBuffer) {
        if (command.UserCallback)
            continue;
        // ElemCount counts indices, not triangles. With IdxOffset 12 and ElemCount 9, end is 21: a
        // quad found at 12 moves on to 18, where fewer than six are left.
        const unsigned int end = command.IdxOffset + command.ElemCount;
        // Every primitive is made of whole triangles, so stepping by one triangle stays aligned.
        for (unsigned int index = command.IdxOffset; index + 6 <= end;) {
            if (const std::optional<Quad> quad = QuadAt(list, command, index)) {
                quads.push_back(*quad);
                index += 6;
            } else {
                // A quad may follow an odd number of triangles: after a lone triangle at indices 0
                // to 2, the quad at 3 to 8 is still found.
                index += 3;
            }
        }
    }
    return quads;
}

} // namespace

// The lists are joined in draw order, so a quad later in the result is painted over an earlier
// one.
std::vector<Quad> ReadQuads(const ImDrawData& drawData)
{
    std::vector<Quad> quads;
    for (int l = 0; l < drawData.CmdListsCount; ++l) {
        const std::vector<Quad> ofList = QuadsOfList(*drawData.CmdLists[l]);
        quads.insert(quads.end(), ofList.begin(), ofList.end());
    }
    return quads;
}

// The whole packed colour must match, alpha included.
std::vector<Quad> SolidQuadsOfColor(const std::vector<Quad>& quads, ImU32 color)
{
    std::vector<Quad> found;
    for (const Quad& quad : quads) {
        if (quad.solid && quad.color == color)
            found.push_back(quad);
    }
    return found;
}

// An image drawn more than once gives its first quad in draw order.
std::optional<Quad> ImageQuad(const std::vector<Quad>& quads, const Walnut::Image& image)
{
    for (const Quad& quad : quads) {
        if (quad.texture == image.TextureId())
            return quad;
    }
    return std::nullopt;
}

namespace {

// The glyphs of the UI font in the draw lists whose owner window's name starts with prefix, in order.
std::string TextOfWindows(const ImDrawData& drawData, std::string_view prefix, std::optional<ImU32> color = {})
{
    const ImFont& font = *ImGui::GetIO().Fonts->Fonts[0];
    std::string text;
    for (int l = 0; l < drawData.CmdListsCount; ++l) {
        const ImDrawList& list = *drawData.CmdLists[l];
        // rfind with position 0 is a starts-with test, so "Log" also takes in a window named
        // "Log/child".
        if (!list._OwnerName || std::string_view(list._OwnerName).rfind(prefix, 0) != 0)
            continue;
        for (const Quad& quad : QuadsOfList(list)) {
            if (quad.solid || (color && quad.color != *color))
                continue;
            for (const ImFontGlyph& glyph : font.Glyphs) {
                // A glyph is recognised by the atlas coordinate of its top-left corner, so one cut
                // off at its left or top edge may find no match and is left out.
                if (glyph.Visible && glyph.U0 == quad.uvAtMin.x && glyph.V0 == quad.uvAtMin.y) {
                    // The code point is narrowed to one byte, so ASCII characters are what reads
                    // back unchanged.
                    text += static_cast<char>(glyph.Codepoint);
                    break;
                }
            }
        }
    }
    return text;
}

} // namespace

// The library numbers its tooltip windows after this prefix, as in "##Tooltip_00", so the prefix
// finds them whatever the number.
std::string TooltipText(const ImDrawData& drawData)
{
    return TextOfWindows(drawData, "##Tooltip");
}

std::string WindowText(const ImDrawData& drawData, std::string_view windowName)
{
    return TextOfWindows(drawData, windowName);
}

std::string WindowTextOfColor(const ImDrawData& drawData, std::string_view windowName, ImU32 color)
{
    return TextOfWindows(drawData, windowName, color);
}

} // namespace ViewsTest
