// The field strip's cells: each field's picture, label and scene bar, and the keys over a field.
#include "workspace/ExampleLayer.h"

#include <array>
#include <cstdint>
#include <optional>
#include <string>

#include "navigation/ClipGeometry.h"
#include "project/DocumentEditor.h"
#include "project/FieldKeys.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"
#include "workspace/CellHover.h"
#include "workspace/CellLabel.h"
#include "workspace/CellPicture.h"
#include "workspace/HoverTooltip.h"
#include "workspace/KeyTable.h"

namespace {

// The scene-change bar: 5 px wide in the gap left of the cell, and as tall as the cell it marks, so
// that it never reaches the field of the row below.
constexpr ImU32 kSceneChangeColor = 0xFF0080FF;
constexpr float kSceneChangeBarWidth = 5.0f;

// A field whose entries break the document's rules (only a hand-edited file holds such) shows a
// neutral grey box (CellLabel::kInvalidEntryColor) with this label, so the user sees something is
// wrong there; the keys still work on it and write valid entries.
constexpr const char* kInvalidEntryLabel = "?";

// The field strip's box has the 4 px margin on both sides of the text.
constexpr float kFieldLabelRightMargin = 4.0f;

// The field cursor's frame around its cell, outside the picture.
constexpr ImU32 kFieldCursorColor = IM_COL32(255, 204, 77, 255);
constexpr float kFieldCursorThickness = 3.0f;

constexpr std::array kNoteLetters{"A", "B", "C", "D"};

// The three groups are independent, so one frame may apply one edit of each (three undo steps).
void HandleFieldKeys(ExampleLayer& workspace, int field, int slot)
{
    using KeyTable::Command;
    const int32_t cycle = workspace.m_ActiveCycle;
    const std::string at = " at field " + std::to_string(field);
    if (KeyTable::Pressed(Command::ToggleSceneChange))
        workspace.ApplyEdit("scene change" + at, cycle,
                            [&](Project::DocumentEditor& editor) { Project::ToggleSceneChange(editor, field); });
    if (const std::optional<int> note = KeyTable::FirstPressed(Command::SetNote)) {
        const char* letter = kNoteLetters[static_cast<size_t>(*note)];
        workspace.ApplyEdit(std::string("note ") + letter + at, cycle,
                            [&](Project::DocumentEditor& editor) { Project::SetNote(editor, field, letter); });
    }
    if (const std::optional<int> frame = KeyTable::FirstPressed(Command::AssignOutputFrame)) {
        const int code = Project::ActionCodeForKey(slot, *frame);
        // Named after the key, as the help lists it: a code number means nothing to the user.
        // A hand fix: the user has looked at the cycle.
        workspace.ApplyEdit("output frame " + std::to_string(*frame + 1) + at, cycle, [&](Project::DocumentEditor& editor) {
            Project::SetAction(editor, field, code);
            Project::SetReviewed(editor, cycle, true);
        });
    }
}

} // namespace

void ExampleLayer::DrawFieldCell(int slot, float width, float height)
{
    // 64-bit so that a huge cycle from a file cannot wrap into a field of the clip; a negative one
    // (also only from a file) shows nothing, like a field past the clip's end.
    const int64_t globalField = int64_t{Schema::kFieldsPerCycle} * m_ActiveCycle + slot;
    if (globalField < 0 || globalField >= m_FieldCount)
        return;
    const int field = static_cast<int>(globalField);

    const ImVec2 pos = ImGui::GetCursorScreenPos();
    CellPicture::Draw(*m_FieldImages[static_cast<size_t>(slot)], FieldSlotPicture(slot), ImVec2(width, height));

    FieldCursor& cursor = m_Navigation.fieldCursor;
    cursor.cellMin[static_cast<size_t>(slot)] = ImGui::GetItemRectMin();
    cursor.cellMax[static_cast<size_t>(slot)] = ImGui::GetItemRectMax();
    if (slot == m_Navigation.fieldKeysSlot) {
        HandleFieldKeys(*this, field, slot);
        HandleSuggestionKeys();
    }
    if (IsPointerOverLastItem()) {
        OfferZoom(*m_FieldImages[static_cast<size_t>(slot)], true, pos, ImVec2(width, height));
        ShowHoverTooltip(m_Navigation.layout, Navigation::FieldCellText(slot, field));
    }

    // Read after the keys, so an edit shows in the frame it is made.
    ImDrawList& drawList = *ImGui::GetWindowDrawList();
    if (Project::IsSceneChange(m_Project, field))
        drawList.AddRectFilled(ImVec2(pos.x - kSceneChangeBarWidth, pos.y),
                               ImVec2(pos.x, pos.y + height), kSceneChangeColor, 0.0f);

    const std::optional<int> code = Project::ActionCode(m_Project, field);
    const std::optional<std::string> note = Project::Note(m_Project, field);
    if (code && note)
        CellLabel::Draw(drawList, pos, ImVec2(width, height), *note, ActionColor(*code), kFieldLabelRightMargin);
    else
        CellLabel::Draw(drawList, pos, ImVec2(width, height), kInvalidEntryLabel, CellLabel::kInvalidEntryColor,
                        kFieldLabelRightMargin);
    DrawSuggestionMarks(drawList, pos, ImVec2(width, height), field);
    if (slot == cursor.slot)
        drawList.AddRect(ImVec2(pos.x - 2.0f, pos.y - 2.0f), ImVec2(pos.x + width + 2.0f, pos.y + height + 2.0f),
                         kFieldCursorColor, 0.0f, 0, kFieldCursorThickness);

    // A row goes on while its next cell (two fields on) exists; the first row ends after slot 10.
    if (slot != Schema::kNextCycleSlot && m_FieldCount - globalField > 2)
        ImGui::SameLine(0.0f, -1.0f);
}
