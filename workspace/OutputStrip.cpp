// The output strip's cells: each output frame's picture, label, border and comb, dimmed while out of
// date.
#include "workspace/ExampleLayer.h"

#include <cstdint>
#include <cstdio>
#include <string>

#include "analysis/OutputComb.h"
#include "navigation/ClipGeometry.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/Ranges.h"
#include "project/Schema.h"
#include "video/FrameRequests.h"
#include "diagnostics/Diagnostics.h"
#include "workspace/CellHover.h"
#include "workspace/CellLabel.h"
#include "workspace/CellPicture.h"
#include "workspace/HoverTooltip.h"
#include "workspace/KeyTable.h"
#include "workspace/OutOfDateMark.h"
#include "workspace/TimelineStrip.h"

namespace {

constexpr float kBorderThickness = 4.0f;
constexpr ImU32 kVideoFrameColor = IM_COL32(160, 64, 176, 200);

// The output strip's label box ends at the text's right end.
constexpr float kOutputLabelRightMargin = 0.0f;

constexpr ImU32 kCombBox = IM_COL32(0, 0, 0, 170);
constexpr ImU32 kCombText = IM_COL32(230, 230, 230, 255);
constexpr float kCombMargin = 6.0f;

// The frame's comb along the bottom right of its cell: its level in its scene (0 as the scene's clean
// frames, 1 as its wrong weaves), in the timeline's colour for a combed frame when it combs.
void DrawCombValue(ImDrawList& drawList, ImVec2 pos, ImVec2 size, const Analysis::OutputComb& comb)
{
    char text[32];
    std::snprintf(text, sizeof text, comb.combed ? "combs %.2f" : "comb %.2f", comb.level);
    const ImVec2 extent = ImGui::CalcTextSize(text);
    const ImVec2 at(pos.x + size.x - extent.x - kCombMargin, pos.y + size.y - extent.y - kCombMargin);
    drawList.AddRectFilled(ImVec2(at.x - 3.0f, at.y - 1.0f), ImVec2(at.x + extent.x + 3.0f, at.y + extent.y + 1.0f),
                           kCombBox);
    drawList.AddText(at, comb.combed ? TimelineStrip::kCombedOutputColor : kCombText, text);
}

} // namespace

void ExampleLayer::DrawOutputCell(int k, float width, float height)
{
    const ImVec2 pos = ImGui::GetCursorScreenPos();
    CellPicture::Draw(*m_OutputImages[static_cast<size_t>(k)], OutputSlotPicture(k), ImVec2(width, height));

    // A video cycle's frames are its telecined frames, each with a match: no no-match choice is theirs.
    const bool video = Project::Contains(m_OutputVideoCycles, m_ActiveCycle);
    // The per-frame loop draws only cells of frames inside the output clip, so n fits. Its no-match
    // choice is kept under its film number, 4 × cycle + k, whatever cycles before are video.
    const int outputFrame = static_cast<int>(int64_t{Schema::kOutputFramesPerCycle} * m_ActiveCycle + k);
    // The step is named by the frame's place in the output, as the tooltip and the review view count.
    const std::string frameShown = std::to_string(Video::OutputFrameOfSlot(m_OutputVideoCycles, m_ActiveCycle, k));
    if (IsPointerOverLastItem()) {
        // The filter sees the change at the next rebuild (R); the frame on screen stays as it is.
        if (!video && KeyTable::Pressed(KeyTable::Command::CycleNoMatch)) {
            bool replaced = false;
            ApplyEdit("H at output frame " + frameShown, m_ActiveCycle,
                      [&](Project::DocumentEditor& editor) {
                          replaced = Project::CycleNoMatchChoice(editor, outputFrame);
                          Project::SetReviewed(editor, m_ActiveCycle, true); // a hand fix
                      });
            if (replaced)
                Diagnostics::Printf("\"%s\" was not an object; replaced it with one holding \"%s\"\n",
                                    Schema::kNoMatchKey, Project::NoMatchKey(outputFrame).c_str());
        }
        if (!video && KeyTable::Pressed(KeyTable::Command::ToggleNoMatch)) {
            bool replaced = false;
            ApplyEdit("F at output frame " + frameShown, m_ActiveCycle,
                      [&](Project::DocumentEditor& editor) {
                          replaced = Project::ToggleNoMatchHandling(editor, outputFrame);
                          Project::SetReviewed(editor, m_ActiveCycle, true); // a hand fix
                      });
            if (replaced)
                Diagnostics::Printf("\"%s\" was not an object; replaced it with one holding \"%s\"\n",
                                    Schema::kNoMatchKey, Project::NoMatchKey(outputFrame).c_str());
        }
        OfferZoom(*m_OutputImages[static_cast<size_t>(k)], false, pos, ImVec2(width, height));
        std::string tooltip = Navigation::OutputCellText(k, Video::OutputFrameOfSlot(m_OutputVideoCycles, m_ActiveCycle, k));
        if (const Analysis::OutputComb* comb = OutputCombOf(Video::OutputFrameOfSlot(m_OutputVideoCycles, m_ActiveCycle, k))) {
            char line[160];
            std::snprintf(line, sizeof line, "\nComb %.3f, %.2f of the way from its scene's clean weaves to its wrong ones%s",
                          comb->raw, comb->level, comb->combed ? ": it combs" : "");
            tooltip += line;
        }
        ShowHoverTooltip(m_Navigation.layout, tooltip);
    }

    // A frozen frame takes no field of its own, so it gets the colour of unused fields; otherwise the
    // colour of the codes that feed output frame k.
    // A frozen frame names the frame it shows, one built from its one field says so.
    const std::string label = m_FreezeLabels[static_cast<size_t>(k)];
    const ImU32 color = video ? kVideoFrameColor
        : label.empty()       ? ActionColor(Schema::CodeOf(k, 0))
                              : ActionColor(Schema::kNoOutputFrame);
    ImDrawList& drawList = *ImGui::GetWindowDrawList();
    // Dimmed while an edit has made the picture stale, light enough that it can still be read; the
    // first cell says so, over the bottom of its picture, so no cell moves.
    if (m_OutputOutOfDate) {
        OutOfDateMark::DrawDim(drawList, pos, ImVec2(width, height));
        if (k == 0)
            OutOfDateMark::DrawText(drawList, pos, ImVec2(width, height), OutputRebuildPending());
    }
    drawList.AddRect(pos, ImVec2(pos.x + width, pos.y + height), color, 0.0f, 0, kBorderThickness);
    CellLabel::OutlineBorder(drawList, pos, ImVec2(width, height), kBorderThickness);
    if (!label.empty())
        CellLabel::Draw(drawList, pos, ImVec2(width, height), label, color, kOutputLabelRightMargin);
    if (const Analysis::OutputComb* comb = OutputCombOf(Video::OutputFrameOfSlot(m_OutputVideoCycles, m_ActiveCycle, k)))
        DrawCombValue(drawList, pos, ImVec2(width, height), *comb);

    // Every cell stays on the line: the four form one row, and nothing follows the last.
    ImGui::SameLine(0.0f, -1.0f);
}
