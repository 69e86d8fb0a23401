// The presets panel and its commands, each through ExampleLayer::ApplyEdit.
#include "workspace/PresetsPanel.h"

#include <optional>
#include <vector>

#include <imgui.h>

#include "diagnostics/Diagnostics.h"
#include "project/PresetConsent.h"
#include "project/Presets.h"
#include "project/ProjectDocument.h"
#include "project/RangeText.h"
#include "project/VideoRanges.h"
#include "workspace/ExampleLayer.h"

namespace {

// A text box over a std::string that grows as the user types.
int GrowString(ImGuiInputTextCallbackData* data)
{
    // The library asks for this when the typed text no longer fits the buffer it was given.
    if (data->EventFlag == ImGuiInputTextFlags_CallbackResize) {
        auto* text = static_cast<std::string*>(data->UserData);
        // BufTextLen leaves out the terminator, which the string supplies itself after its last
        // character.
        text->resize(static_cast<std::size_t>(data->BufTextLen));
        // The resize may have moved the characters, so the library must go on in the new storage;
        // the old pointer may be dangling.
        data->Buf = text->data();
    }
    return 0;
}

// Returns true in a frame where the user changed the text. The size counts only for the multiline
// box; a single line takes its width from SetNextItemWidth.
bool TextBox(const char* label, std::string& text, ImVec2 size, bool multiline)
{
    // In the multiline box Tab types a tab, for indenting Python, instead of leaving the box.
    const ImGuiInputTextFlags flags = ImGuiInputTextFlags_CallbackResize | (multiline ? ImGuiInputTextFlags_AllowTabInput : 0);
    // The library writes up to the capacity it is given, so the string keeps room for the terminator.
    text.reserve(text.size() + 1);
    if (multiline)
        return ImGui::InputTextMultiline(label, text.data(), text.capacity() + 1, size, flags, GrowString, &text);
    return ImGui::InputText(label, text.data(), text.capacity() + 1, flags, GrowString, &text);
}

// Gives a copy of the first preset of that name, read afresh from the document, so it stays usable
// after an edit changes the document.
std::optional<Project::Preset> FindPreset(const nlohmann::json& document, const std::string& name)
{
    for (Project::Preset& preset : Project::ReadPresets(document))
        if (preset.name == name)
            return std::move(preset);
    return std::nullopt;
}

} // namespace

// Both refusals come before ApplyEdit, so a bad or taken name leaves the document untouched.
bool PresetsPanel::Add(ExampleLayer& workspace, const std::string& name)
{
    if (const std::string problem = Project::PresetNameProblem(name); !problem.empty()) {
        Diagnostics::Printf("%s; no preset was added\n", problem.c_str());
        return false;
    }
    if (FindPreset(workspace.m_Project, name)) {
        Diagnostics::Printf("A preset \"%s\" exists already; choose another name\n", name.c_str());
        return false;
    }
    const bool added = workspace.ApplyEdit("new preset " + name, workspace.m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        // The first text hands the clip on unchanged, so a new preset has valid Python before the
        // user writes any.
        Project::SetPresetPython(editor, name, "clip = clip\n");
    });
    if (added) {
        // Draw chose its shown preset before it called this, so the new one opens in the next
        // frame.
        m_Shown = name;
        Diagnostics::Printf("Preset \"%s\" added: write its Python, which transforms clip, and apply it to a selection\n",
                            name.c_str());
    }
    return added;
}

bool PresetsPanel::Rename(ExampleLayer& workspace, const std::string& from, const std::string& to)
{
    if (const std::string problem = Project::PresetRenameProblem(workspace.m_Project, from, to); !problem.empty()) {
        Diagnostics::Printf("%s; nothing was renamed\n", problem.c_str());
        return false;
    }
    // The selection is kept by name, so it has to follow the rename; otherwise Draw would find no
    // match and close the editor.
    const bool renamed = workspace.ApplyEdit("rename preset " + from, workspace.m_ActiveCycle,
                                             [&](Project::DocumentEditor& editor) { Project::RenamePreset(editor, from, to); });
    if (renamed && m_Shown == from)
        m_Shown = to;
    return renamed;
}

// m_Shown keeps the deleted name: Draw finds no such preset and shows no editor, and an undo opens
// it again unless another was picked meanwhile.
bool PresetsPanel::Delete(ExampleLayer& workspace, const std::string& name)
{
    const bool deleted = workspace.ApplyEdit("delete preset " + name, workspace.m_ActiveCycle,
                                             [&](Project::DocumentEditor& editor) { Project::RemovePreset(editor, name); });
    if (deleted)
        Diagnostics::Printf("Preset \"%s\" deleted (Ctrl+Z brings it back)\n", name.c_str());
    return deleted;
}

bool PresetsPanel::SetText(ExampleLayer& workspace, const std::string& name, const std::string& python)
{
    // Draw may pass the name of a preset deleted earlier in the same frame. SetPresetPython also
    // creates presets, as Add uses it, so without this test the deleted one would come back.
    if (!FindPreset(workspace.m_Project, name))
        return false;
    const bool changed = workspace.ApplyEdit("edit preset " + name, workspace.m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        Project::SetPresetPython(editor, name, python);
    });
    // A text the user typed here is theirs: the preview runs it without asking.
    if (changed)
        if (const std::string problem = Project::TrustPresetTexts(Project::TrustedPresetsPath(), {python}); !problem.empty())
            Diagnostics::Printf("The preview will ask before it runs this text: %s\n", problem.c_str());
    // The edit stands even when the text could not be recorded; the user is only told that the
    // preview will ask.
    return changed;
}

// The frames are output frames with both ends included. The panel's cycle buttons reach this
// through ApplyToSelection, the buttons beside each range directly.
bool PresetsPanel::ApplyToFrames(ExampleLayer& workspace, const std::string& name, Project::InclusiveRange frames,
                                 bool applied)
{
    if (!FindPreset(workspace.m_Project, name)) {
        Diagnostics::Printf("There is no preset \"%s\"; nothing was changed\n", name.c_str());
        return false;
    }
    // The output the document makes now, which the next rebuild shows.
    std::string problem;
    // The cycle of the last field, so a partly filled cycle counts too: with N fields per cycle, N
    // fields give 0 and N + 1 give 1. It has a meaning only when there are fields, hence the test
    // below.
    const int lastCycle = (workspace.m_FieldCount - 1) / Schema::kFieldsPerCycle;
    const std::optional<Project::InclusiveRange> all = workspace.m_FieldCount > 0
        ? Project::OutputFramesOfCycles(workspace.m_Project, {0, lastCycle}, workspace.m_FieldCount, problem)
        : std::nullopt;
    if (all)
        problem = Project::PresetRangeProblem(frames, all->last + 1);
    // Holds either the reason the output could not be worked out or the reason the range does not
    // fit it.
    if (!problem.empty()) {
        Diagnostics::Printf("Preset \"%s\": %s; nothing was changed\n", name.c_str(), problem.c_str());
        return false;
    }
    const bool changed = workspace.ApplyEdit(std::string(applied ? "apply preset " : "take off preset ") + name,
                                             workspace.m_ActiveCycle, [&](Project::DocumentEditor& editor) {
                                                 Project::SetPresetFrames(editor, name, frames, applied);
                                             });
    if (changed)
        Diagnostics::Printf("Preset \"%s\" %s %s\n", name.c_str(), applied ? "applies to" : "no longer applies to",
                            Project::RangeText("frames", frames.first, frames.last).c_str());
    return changed;
}

bool PresetsPanel::ApplyToSelection(ExampleLayer& workspace, const std::string& name, bool applied)
{
    // Without a timeline selection the active cycle stands in as a range of one: cycle 7 gives 7
    // to 7.
    const Project::InclusiveRange cycles = workspace.m_Navigation.timelineSelection.value_or(
        Project::InclusiveRange{workspace.m_ActiveCycle, workspace.m_ActiveCycle});
    std::string problem;
    // Cycles are turned into output frames through the document, since a frame's place in the
    // output depends on which cycles are video.
    const std::optional<Project::InclusiveRange> frames =
        Project::OutputFramesOfCycles(workspace.m_Project, cycles, workspace.m_FieldCount, problem);
    if (!frames) {
        Diagnostics::Printf("Preset \"%s\": %s; nothing was changed\n", name.c_str(), problem.c_str());
        return false;
    }
    return ApplyToFrames(workspace, name, *frames, applied);
}

void PresetsPanel::Draw(ExampleLayer& workspace)
{
    // A closed header returns before PushID, so this exit needs no PopID; the two later ones do.
    if (!workspace.m_Project.is_object() || !ImGui::CollapsingHeader("Presets"))
        return;
    ImGui::PushID("preset panel");
    // The checkbox works on a copy because TogglePresetPreview changes the state itself, and may
    // have to ask the user first.
    bool previewing = workspace.m_PresetPreview.on;
    if (ImGui::Checkbox("Preview with presets", &previewing))
        workspace.TogglePresetPreview();
    if (workspace.m_PresetPreview.build) {
        ImGui::SameLine();
        ImGui::TextDisabled("(running them...)");
    }
    // The frame draws from this copy, and shown points into it, so the buttons below can edit the
    // document without invalidating either.
    const std::vector<Project::Preset> presets = Project::ReadPresets(workspace.m_Project);
    const Project::Preset* shown = nullptr;
    for (const Project::Preset& preset : presets) {
        const std::string label = preset.name + "  (" + std::to_string(preset.outputFrames.size()) + " ranges)";
        if (ImGui::Selectable(label.c_str(), preset.name == m_Shown))
            m_Shown = preset.name;
        // Tested after the click, so a newly picked preset opens in this frame; if the old one
        // came earlier in the list, the later match replaces it.
        if (preset.name == m_Shown)
            shown = &preset;
    }
    ImGui::SetNextItemWidth(ImGui::GetFontSize() * 14.0f);
    // One field serves both buttons: the name to add, or the new name for the shown preset.
    TextBox("##name", m_NameField, ImVec2(0, 0), false);
    ImGui::SameLine();
    if (ImGui::Button("Add"))
        Add(workspace, m_NameField);
    if (shown) {
        ImGui::SameLine();
        if (ImGui::Button("Rename"))
            Rename(workspace, shown->name, m_NameField);
        ImGui::SameLine();
        if (ImGui::Button("Delete"))
            Delete(workspace, shown->name);
    }
    if (!shown) {
        // A flag left set would keep the old text in the box when the next preset is shown.
        m_Typing = false;
        ImGui::PopID();
        return;
    }
    // The text box shows the document's text (an undo changes it) except while the user types.
    const std::string name = shown->name;
    if (!m_Typing)
        m_Text = shown->python;
    TextBox("##python", m_Text, ImVec2(-FLT_MIN, ImGui::GetTextLineHeight() * 8.0f), true);
    // Read after the box is drawn, so line by line the flag is one frame late on purpose of use
    // above: in the frame the user leaves the box it is still set, and m_Text is not overwritten
    // before SetText stores it.
    m_Typing = ImGui::IsItemActive();
    // Stores the text once, when the user leaves the box, so a spell of typing makes one edit
    // rather than one per key.
    if (ImGui::IsItemDeactivatedAfterEdit())
        SetText(workspace, name, m_Text);
    const std::string where = workspace.m_Navigation.timelineSelection ? "the selected cycles" : "this cycle";
    if (ImGui::Button(("Apply to " + where).c_str()))
        ApplyToSelection(workspace, name, true);
    ImGui::SameLine();
    if (ImGui::Button(("Take off " + where).c_str()))
        ApplyToSelection(workspace, name, false);
    // The shown preset may be gone after the buttons (deleted); its ranges are read again.
    if (const std::optional<Project::Preset> now = FindPreset(workspace.m_Project, name))
        for (const Project::InclusiveRange& frames : now->outputFrames) {
            ImGui::BulletText("%s", Project::RangeText("frames", frames.first, frames.last).c_str());
            ImGui::SameLine();
            // The part after ## is not displayed but keeps the buttons' ids apart: a range from
            // frame 40 gives "Take off##40". The loop runs over its own copy, so taking a range
            // off does not disturb it.
            if (ImGui::SmallButton(("Take off##" + std::to_string(frames.first)).c_str()))
                ApplyToFrames(workspace, name, frames, false);
        }
    ImGui::PopID();
}
