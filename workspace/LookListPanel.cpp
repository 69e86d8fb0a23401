// The "Needs a look" list beside Controls: every cycle the walk visits with its reasons and doubt,
// sorted and filtered as the user picks; a click goes there, and from the keyboard L gives the list
// the keys, Up and Down choose an entry and Enter goes there.
#include <cstdio>
#include <string>

#include <imgui.h>

#include "navigation/LookList.h"
#include "project/RangeText.h"
#include "workspace/ExampleLayer.h"
#include "workspace/KeyTable.h"

namespace {

constexpr ImU32 kKeysFrameColor = IM_COL32(255, 204, 77, 255);

std::string CyclesText(const Navigation::LookEntry& entry)
{
    return entry.lastCycle == entry.cycle ? "cycle " + std::to_string(entry.cycle)
                                          : Project::RangeText("cycles", entry.cycle, entry.lastCycle);
}

} // namespace

std::optional<size_t> LookListView::Chosen(int64_t cycle) const
{
    const bool byChoice = hasKeys && chosen;
    for (size_t i = 0; i < entries.size(); ++i) {
        const Navigation::LookEntry& entry = entries[i];
        if (byChoice ? entry.cycle == *chosen : entry.cycle <= cycle && cycle <= entry.lastCycle)
            return i;
    }
    return std::nullopt;
}

void ExampleLayer::HandleLookListKeys()
{
    using KeyTable::Command;
    LookListView& list = m_Navigation.lookList;
    list.entries = Navigation::LookList(m_Navigation.cycles, list.filter, list.order);
    if (KeyTable::Pressed(Command::FocusLookList) && !m_Project.is_null()) {
        list.hasKeys = !list.hasKeys;
        list.chosen.reset();
    } else if (list.hasKeys && KeyTable::Pressed(Command::Close)) {
        list.hasKeys = false;
    }
    if (!list.hasKeys || list.entries.empty())
        return;
    // Up and Down move from the chosen entry, else from the active cycle's; with neither, the first
    // key chooses the list's first entry.
    const std::optional<size_t> current = list.Chosen(m_ActiveCycle);
    if (const std::optional<int> step = KeyTable::FirstPressed(Command::LookListMove)) {
        size_t index = current.value_or(0);
        if (current && *step < 0 && index > 0)
            --index;
        if (current && *step > 0 && index + 1 < list.entries.size())
            ++index;
        list.chosen = list.entries[index].cycle;
        list.scrollToChosen = true;
    }
    if (KeyTable::Pressed(Command::LookListGo))
        if (const std::optional<size_t> index = list.Chosen(m_ActiveCycle))
            JumpTo(list.entries[*index].cycle);
}

void ExampleLayer::DrawLookList()
{
    LookListView& list = m_Navigation.lookList;
    // Again, after this frame's edits (M takes an entry out in the frame of the key).
    list.entries = Navigation::LookList(m_Navigation.cycles, list.filter, list.order);
    m_Navigation.layout.BeginLookList();
    if (list.hasKeys) {
        // The list has the keys: its frame says so.
        const ImVec2 min = ImGui::GetWindowPos();
        const ImVec2 size = ImGui::GetWindowSize();
        ImGui::GetForegroundDrawList()->AddRect(min, ImVec2(min.x + size.x, min.y + size.y), kKeysFrameColor, 0.0f, 0, 2.0f);
    }
    // The count is the store's, the one the status line and the walk read; the filter may show fewer.
    const long long count = static_cast<long long>(m_Navigation.cycles.NeedsALookCount());
    ImGui::Text("%lld %s", count, count == 1 ? "cycle needs a look" : "cycles need a look");
    ImGui::SameLine();
    int order = static_cast<int>(list.order);
    ImGui::RadioButton("by position", &order, static_cast<int>(Navigation::LookOrder::Position));
    ImGui::SameLine();
    ImGui::RadioButton("by doubt", &order, static_cast<int>(Navigation::LookOrder::Doubt));
    list.order = static_cast<Navigation::LookOrder>(order);
    for (const Navigation::LookReason& reason : Navigation::kLookReasonNames) {
        bool shown = (list.filter & reason.bit) != 0;
        if (ImGui::Checkbox(reason.name, &shown))
            list.filter = static_cast<Navigation::CycleBits>(shown ? list.filter | reason.bit : list.filter & ~reason.bit);
        ImGui::SameLine();
    }
    ImGui::NewLine();

    const std::optional<size_t> chosen = list.Chosen(m_ActiveCycle);
    constexpr ImGuiTableFlags kFlags = ImGuiTableFlags_ScrollY | ImGuiTableFlags_RowBg | ImGuiTableFlags_SizingStretchProp;
    if (ImGui::BeginTable("##entries", 3, kFlags)) {
        ImGui::TableSetupScrollFreeze(0, 1);
        ImGui::TableSetupColumn("Where", ImGuiTableColumnFlags_WidthStretch, 1.0f);
        ImGui::TableSetupColumn("Why", ImGuiTableColumnFlags_WidthStretch, 3.0f);
        ImGui::TableSetupColumn("Doubt", ImGuiTableColumnFlags_WidthStretch, 0.6f);
        ImGui::TableHeadersRow();
        ImGuiListClipper clipper;
        clipper.Begin(static_cast<int>(list.entries.size()));
        if (chosen && list.scrollToChosen)
            clipper.ForceDisplayRangeByIndices(static_cast<int>(*chosen), static_cast<int>(*chosen) + 1);
        while (clipper.Step()) {
            for (int row = clipper.DisplayStart; row < clipper.DisplayEnd; ++row) {
                const Navigation::LookEntry& entry = list.entries[static_cast<size_t>(row)];
                ImGui::TableNextRow();
                ImGui::TableNextColumn();
                ImGui::PushID(row);
                const bool isChosen = chosen && *chosen == static_cast<size_t>(row);
                if (ImGui::Selectable(CyclesText(entry).c_str(), isChosen, ImGuiSelectableFlags_SpanAllColumns)) {
                    if (list.hasKeys)
                        list.chosen = entry.cycle;
                    JumpTo(entry.cycle);
                }
                if (isChosen && list.scrollToChosen) {
                    ImGui::SetScrollHereY();
                    list.scrollToChosen = false;
                }
                ImGui::PopID();
                ImGui::TableNextColumn();
                ImGui::TextUnformatted(Navigation::LookReasonText(entry.reasons).c_str());
                ImGui::TableNextColumn();
                ImGui::Text("%.2f", entry.doubt);
            }
        }
        ImGui::EndTable();
    }
    ImGui::End();
}
