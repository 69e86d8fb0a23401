/*
 * Turns a finished frame back into data that tests can compare. The quad half walks the index
 * buffer of each draw command, recognises rectangles by their index pattern and corner positions,
 * and then filters the resulting list by colour or texture. The text half puts one layer before
 * and one after the layer under test; the first starts the UI library's log and the second copies
 * it into a string shared with the capture object, so the three must run in that order.
 */
#include "tests/views/DrawDataReader.h"

#include <array>

#include <imgui_internal.h>

#include "shell/Walnut/Image.h"

namespace ViewsTest {

namespace {

// The caller guarantees six readable indices from firstIndex; the vertex range is checked here.
std::optional<Quad> QuadAt(const ImDrawList& list, const ImDrawCmd& command, unsigned int firstIndex)
{
    const ImDrawIdx* indices = list.IdxBuffer.Data + firstIndex;
    const unsigned int base = indices[0];
    const std::array<unsigned int, 6> expected = {base, base + 1, base + 2, base, base + 2, base + 3};
    for (size_t i = 0; i < expected.size(); ++i) {
        if (indices[i] != expected[i])
            return std::nullopt;
    }
    // Indices count from the command's own vertex offset, not from the start of the buffer.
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
        // One corner with another texture coordinate is enough to rule out a plain fill.
        if (corners[i].uv.x != corners[0].uv.x || corners[i].uv.y != corners[0].uv.y)
            quad.solid = false;
    }
    // Each corner of the bounding box must be a vertex: the four vertices span an axis-aligned
    // rectangle, not a sheared or rotated quad.
    for (int i = 0; i < 4; ++i) {
        const bool onX = corners[i].pos.x == quad.min.x || corners[i].pos.x == quad.max.x;
        const bool onY = corners[i].pos.y == quad.min.y || corners[i].pos.y == quad.max.y;
        if (!onX || !onY)
            return std::nullopt;
    }
    // Corners 0 and 2 must be diagonal opposites, which also drops rectangles of zero width or
    // height.
    if (corners[0].pos.x == corners[2].pos.x || corners[0].pos.y == corners[2].pos.y)
        return std::nullopt;
    return quad;
}

class CaptureBegin : public Walnut::Layer {
public:
    void RenderUI() override { ImGui::LogToBuffer(); }
};

class CaptureEnd : public Walnut::Layer {
public:
    explicit CaptureEnd(std::shared_ptr<std::string> text) : m_Text(std::move(text)) {}
    void RenderUI() override
    {
        // Read before LogFinish, which empties the buffer.
        *m_Text = ImGui::GetCurrentContext()->LogBuffer.c_str();
        ImGui::LogFinish();
    }

private:
    std::shared_ptr<std::string> m_Text;
};

} // namespace

std::vector<Quad> ReadQuads(const ImDrawData& drawData)
{
    std::vector<Quad> quads;
    for (int l = 0; l < drawData.CmdListsCount; ++l) {
        const ImDrawList& list = *drawData.CmdLists[l];
        for (const ImDrawCmd& command : list.CmdBuffer) {
            // A callback command carries no triangles to read.
            if (command.UserCallback)
                continue;
            const unsigned int end = command.IdxOffset + command.ElemCount;
            // Every primitive is made of whole triangles, so stepping by one triangle stays aligned.
            for (unsigned int index = command.IdxOffset; index + 6 <= end;) {
                if (const std::optional<Quad> quad = QuadAt(list, command, index)) {
                    quads.push_back(*quad);
                    // A match uses up both triangles, a miss only one. With nine indices holding a
                    // triangle and then a quad, index 0 fails, index 3 matches and the loop ends
                    // at 9.
                    index += 6;
                } else {
                    index += 3;
                }
            }
        }
    }
    return quads;
}

std::vector<Quad> SolidQuadsOfColor(const std::vector<Quad>& quads, ImU32 color)
{
    std::vector<Quad> found;
    for (const Quad& quad : quads) {
        if (quad.solid && quad.color == color)
            found.push_back(quad);
    }
    return found;
}

// The first match wins if the image is drawn more than once.
std::optional<Quad> ImageQuad(const std::vector<Quad>& quads, const Walnut::Image& image)
{
    for (const Quad& quad : quads) {
        if (quad.texture == image.TextureId())
            return quad;
    }
    return std::nullopt;
}

// The string is declared first and so exists before the end layer takes its share of it.
TextCapture::TextCapture()
    : m_Text(std::make_shared<std::string>()), m_Begin(std::make_shared<CaptureBegin>()),
      m_End(std::make_shared<CaptureEnd>(m_Text))
{
}

std::vector<std::shared_ptr<Walnut::Layer>> TextCapture::Around(const std::shared_ptr<Walnut::Layer>& layer) const
{
    return {m_Begin, layer, m_End};
}

} // namespace ViewsTest
