// Reads back what a frame drew: the axis-aligned quads of the last frame's draw data (filled
// rectangles with rounding 0, images, glyphs, and the sides of an outline drawn without
// anti-aliasing), and the text that the frame's widgets rendered.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <imgui.h>

#include "shell/Walnut/Layer.h"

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

// Layers that bracket the workspace in a frame and capture, through the UI library's text log, every
// text the layers between them render (tooltips included).
class TextCapture {
public:
    TextCapture();
    // The layers to run in a frame: the capture's start, the given layer, its end.
    std::vector<std::shared_ptr<Walnut::Layer>> Around(const std::shared_ptr<Walnut::Layer>& layer) const;
    // The text captured in the last frame run with Around.
    const std::string& Text() const { return *m_Text; }

private:
    std::shared_ptr<std::string> m_Text;
    std::shared_ptr<Walnut::Layer> m_Begin;
    std::shared_ptr<Walnut::Layer> m_End;
};

} // namespace ViewsTest
