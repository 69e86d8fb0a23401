// The zoom: while Z or the middle button is held over a field or an output cell, the picture is shown
// at 1:1 (Shift+Z: 2×) around the pointer, a field line-doubled to its frame's height so that combing
// and the field's parity can be judged.
#include <algorithm>
#include <cmath>

#include <imgui.h>

#include "shell/Walnut/Image.h"
#include "workspace/CellLabel.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

constexpr ImU32 kBackdropColor = 0xFF000000;
constexpr float kOutlineWidth = 1.0f;

// Where the picture's left (or top) edge goes on one axis: the point under the pointer stays under it,
// and a picture smaller than the window is kept inside it.
float PlaceAxis(float pointer, float shareUnderPointer, float length, float windowStart, float windowLength)
{
    float start = pointer - shareUnderPointer * length;
    if (length <= windowLength)
        start = std::clamp(start, windowStart, windowStart + windowLength - length);
    return std::round(start);
}

} // namespace

void ExampleLayer::OfferZoom(const Walnut::Image& image, bool field, ImVec2 cellMin, ImVec2 cellSize)
{
    m_Navigation.zoomCandidate = NavigationState::ZoomCandidate{&image, field, cellMin, cellSize};
}

void ExampleLayer::DrawZoom()
{
    const NavigationState::ZoomCandidate candidate = m_Navigation.zoomCandidate;
    if (!candidate.image)
        return;
    if (KeyTable::Pressed(KeyTable::Command::ToggleZoom2x))
        m_Navigation.zoom2x = !m_Navigation.zoom2x;
    if (!KeyTable::Held(KeyTable::Command::Zoom) || candidate.cellSize.x <= 0.0f || candidate.cellSize.y <= 0.0f)
        return;

    const Walnut::Image& image = *candidate.image;
    const float scale = m_Navigation.zoom2x ? 2.0f : 1.0f;
    // A field has half its frame's lines: each is drawn twice as tall, so the picture has the frame's
    // height and every screen line shows exactly one line of the field.
    const int lines = static_cast<int>(image.Height());
    const float lineHeight = (candidate.field ? 2.0f : 1.0f) * scale;
    const ImVec2 size(static_cast<float>(image.Width()) * scale, static_cast<float>(lines) * lineHeight);

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImVec2 pointer = ImGui::GetIO().MousePos;
    const ImVec2 share((pointer.x - candidate.cellMin.x) / candidate.cellSize.x,
                       (pointer.y - candidate.cellMin.y) / candidate.cellSize.y);
    const ImVec2 origin(PlaceAxis(pointer.x, std::clamp(share.x, 0.0f, 1.0f), size.x, viewport->WorkPos.x, viewport->WorkSize.x),
                        PlaceAxis(pointer.y, std::clamp(share.y, 0.0f, 1.0f), size.y, viewport->WorkPos.y, viewport->WorkSize.y));
    const ImVec2 end(origin.x + size.x, origin.y + size.y);

    ImDrawList& drawList = *ImGui::GetForegroundDrawList();
    drawList.PushClipRect(viewport->WorkPos, ImVec2(viewport->WorkPos.x + viewport->WorkSize.x,
                                                    viewport->WorkPos.y + viewport->WorkSize.y));
    drawList.AddRectFilled(origin, end, kBackdropColor);
    if (candidate.field) {
        // One quad per line, sampling the middle of that line's texels, so that the linear filter
        // never blends a line with its neighbours; only the lines inside the window are drawn.
        const float top = viewport->WorkPos.y;
        const float bottom = top + viewport->WorkSize.y;
        const int firstLine = std::max(0, static_cast<int>(std::floor((top - origin.y) / lineHeight)));
        const int endLine = std::min(lines, static_cast<int>(std::ceil((bottom - origin.y) / lineHeight)));
        for (int line = firstLine; line < endLine; ++line) {
            const float v = (static_cast<float>(line) + 0.5f) / static_cast<float>(lines);
            const float y = origin.y + static_cast<float>(line) * lineHeight;
            drawList.AddImage(image.TextureId(), ImVec2(origin.x, y), ImVec2(end.x, y + lineHeight), ImVec2(0.0f, v),
                              ImVec2(1.0f, v));
        }
    } else {
        drawList.AddImage(image.TextureId(), origin, end);
    }
    drawList.AddRect(ImVec2(origin.x - kOutlineWidth, origin.y - kOutlineWidth),
                     ImVec2(end.x + kOutlineWidth, end.y + kOutlineWidth), CellLabel::kOutlineColor, 0.0f, 0, kOutlineWidth);
    drawList.PopClipRect();
}
