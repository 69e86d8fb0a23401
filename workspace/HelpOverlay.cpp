// The help overlay (F1 or ?): every row of the key table, grouped by where it applies. It is made from
// the table the key handling reads, so it lists exactly the keys there are.
#include <algorithm>
#include <string>
#include <vector>

#include <imgui.h>

#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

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

// One column of lines: the keys, and what they do at a common indent right of the widest keys.
void DrawLines(const std::vector<HelpLine>& lines)
{
    float keysWidth = 0.0f;
    for (const HelpLine& line : lines)
        keysWidth = std::max(keysWidth, ImGui::CalcTextSize(line.keys.c_str()).x);
    const float indent = keysWidth + ImGui::GetFontSize();
    // Inside a group, SameLine's offset counts from the group's left edge.
    ImGui::BeginGroup();
    for (const HelpLine& line : lines) {
        if (line.keys.empty()) {
            ImGui::TextDisabled("%s", line.text);
            continue;
        }
        ImGui::TextUnformatted(line.keys.c_str());
        ImGui::SameLine(indent);
        ImGui::TextUnformatted(line.text);
    }
    ImGui::EndGroup();
}

} // namespace

void ExampleLayer::DrawHelp()
{
    if (!m_Navigation.helpShown)
        return;
    // Two columns, so the whole list fits a window of 1024 × 640: what works anywhere on the left,
    // what works over a cell, in the timeline or in the Go to box on the right.
    std::vector<HelpLine> left = LinesOf(KeyTable::Scope::Anywhere);
    std::vector<HelpLine> right;
    for (int scope = 1; scope < KeyTable::kScopeCount; ++scope) {
        std::vector<HelpLine> lines = LinesOf(static_cast<KeyTable::Scope>(scope));
        right.insert(right.end(), lines.begin(), lines.end());
    }

    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(ImVec2(viewport->WorkPos.x + viewport->WorkSize.x * 0.5f,
                                   viewport->WorkPos.y + viewport->WorkSize.y * 0.5f),
                            ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    ImGui::SetNextWindowSizeConstraints(ImVec2(0.0f, 0.0f), viewport->WorkSize);
    ImGui::SetNextWindowFocus();
    if (ImGui::Begin("Keys and mouse (F1 or Escape closes)", &m_Navigation.helpShown,
                     ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoCollapse | ImGuiWindowFlags_NoSavedSettings)) {
        DrawLines(left);
        ImGui::SameLine(0.0f, 2.0f * ImGui::GetFontSize());
        DrawLines(right);
    }
    ImGui::End();
}
