// The help overlay (F1 or ?): every row of the key table, grouped by where it applies. It is made from
// the table the key handling reads, so it lists exactly the keys there are.
#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include <imgui.h>

#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

// The least width, in the font's size, of what a key does when the columns are side by side.
constexpr float kLeastTextEms = 12.0f;

struct HelpLine {
    std::string keys; // empty for a heading
    const char* text;
};

// The rows of one scope, with consecutive rows that do the same thing joined ("Right, J").
std::vector<HelpLine> LinesOf(KeyTable::Scope scope)
{
    std::vector<HelpLine> lines;
    const KeyTable::Binding* previous = nullptr;
    for (const KeyTable::Binding& binding : KeyTable::kBindings) {
        if (binding.scope != scope)
            continue;
        if (previous && previous->command == binding.command && std::string(previous->help) == binding.help)
            lines.back().keys += ", " + KeyTable::KeyText(binding);
        else
            lines.push_back(HelpLine{KeyTable::KeyText(binding), binding.help});
        previous = &binding;
    }
    if (!lines.empty())
        lines.insert(lines.begin(), HelpLine{{}, KeyTable::ScopeTitle(scope)});
    return lines;
}

// A column of lines: the keys, and what they do at a common indent right of the widest keys.
struct HelpColumn {
    std::vector<HelpLine> lines;
    float indent = 0.0f;
    // Without wrapping.
    float width = 0.0f;
};

HelpColumn MakeColumn(std::vector<HelpLine> lines)
{
    HelpColumn column{std::move(lines)};
    float keysWidth = 0.0f;
    for (const HelpLine& line : column.lines)
        keysWidth = std::max(keysWidth, ImGui::CalcTextSize(line.keys.c_str()).x);
    column.indent = keysWidth + ImGui::GetFontSize();
    for (const HelpLine& line : column.lines) {
        const float text = ImGui::CalcTextSize(line.text).x;
        column.width = std::max(column.width, line.keys.empty() ? text : column.indent + text);
    }
    return column;
}

// Draws the column no wider than width: what a key does wraps at its right edge.
void DrawColumn(const HelpColumn& column, float width)
{
    // Inside a group, SameLine's offset counts from the group's left edge; the wrap position is the
    // window's.
    ImGui::BeginGroup();
    const float right = ImGui::GetCursorPosX() + width;
    ImGui::PushTextWrapPos(right);
    for (const HelpLine& line : column.lines) {
        if (line.keys.empty()) {
            ImGui::TextDisabled("%s", line.text);
            continue;
        }
        ImGui::TextUnformatted(line.keys.c_str());
        ImGui::SameLine(column.indent);
        ImGui::TextWrapped("%s", line.text);
    }
    ImGui::PopTextWrapPos();
    ImGui::EndGroup();
}

} // namespace

void ExampleLayer::DrawHelp()
{
    if (!m_Navigation.helpShown)
        return;
    // What works anywhere in one column, what works over a cell, in the timeline or in the Go to box
    // in the other: side by side where the window is wide enough, else one under the other, wrapped to
    // the window's width. A window too short for the list scrolls.
    std::vector<HelpLine> right;
    for (int scope = 1; scope < KeyTable::kScopeCount; ++scope) {
        std::vector<HelpLine> lines = LinesOf(static_cast<KeyTable::Scope>(scope));
        right.insert(right.end(), lines.begin(), lines.end());
    }
    const HelpColumn columns[] = {MakeColumn(LinesOf(KeyTable::Scope::Anywhere)), MakeColumn(std::move(right))};

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    const ImGuiStyle& style = ImGui::GetStyle();
    const float gap = 2.0f * ImGui::GetFontSize();
    // The room inside the window at its widest, a vertical scrollbar's width left free. Side by side,
    // the columns share it in proportion to their widths, as long as what a key does still gets a
    // readable width in both.
    const float room = viewport->WorkSize.x - 2.0f * style.WindowPadding.x - 2.0f * style.WindowBorderSize -
                       style.ScrollbarSize;
    const float share = std::min(1.0f, (room - gap) / (columns[0].width + columns[1].width));
    bool sideBySide = true;
    for (const HelpColumn& column : columns)
        sideBySide = sideBySide && column.width * share - column.indent >= kLeastTextEms * ImGui::GetFontSize();

    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), viewport->WorkSize);
    ImGui::SetNextWindowFocus();
    if (ImGui::Begin("Keys and mouse (F1 or Escape closes)", &m_Navigation.helpShown,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        for (const HelpColumn& column : columns) {
            if (&column != columns) {
                if (sideBySide)
                    ImGui::SameLine(0.0f, gap);
                else
                    ImGui::Spacing();
            }
            DrawColumn(column, sideBySide ? std::floor(column.width * share) : std::min(column.width, room));
        }
    }
    ImGui::End();
}
