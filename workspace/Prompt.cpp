// Drawing a prompt and running the button the user chose.
#include "workspace/Prompt.h"

#include <imgui.h>

#include "shell/Keys.h"

// Draws the waiting question each frame and notes which button was taken by click, Enter or
// Escape. The choice is acted on only after the popup is ended, so an action never runs inside the
// modal's drawing.
bool DrawPrompt(std::optional<Prompt>& prompt)
{
    if (!prompt)
        return false;
    // The title is the popup's identity; "###" keeps it one popup whatever question it shows.
    const std::string id = prompt->title + "###Prompt";
    // ImGui hashes an id only from "###" on, so this finds the popup whatever its title.
    if (!ImGui::IsPopupOpen("###Prompt"))
        ImGui::OpenPopup(id.c_str());
    const ImGuiViewport* viewport = ImGui::GetMainViewport();
    ImGui::SetNextWindowPos(viewport->GetCenter(), ImGuiCond_Always, ImVec2(0.5f, 0.5f));
    std::optional<std::size_t> taken;
    if (ImGui::BeginPopupModal(id.c_str(), nullptr, ImGuiWindowFlags_AlwaysAutoResize | ImGuiWindowFlags_NoMove)) {
        ImGui::PushTextWrapPos(ImGui::GetFontSize() * 40.0f);
        ImGui::TextUnformatted(prompt->message.c_str());
        ImGui::PopTextWrapPos();
        ImGui::Spacing();
        for (std::size_t i = 0; i < prompt->buttons.size(); ++i) {
            if (i > 0)
                ImGui::SameLine();
            if (ImGui::Button(prompt->buttons[i].label.c_str()))
                taken = i;
        }
        // A click wins over both keys, and Enter over Escape. Both key indexes must lie within
        // buttons, as the lookup below is unchecked.
        if (!taken && IsKeyPressed(Key::Enter))
            taken = prompt->enterButton;
        if (!taken && IsKeyPressed(Key::Escape))
            taken = prompt->escapeButton;
        if (taken)
            ImGui::CloseCurrentPopup();
        ImGui::EndPopup();
    }
    if (taken) {
        // Copied out because the reset destroys the buttons and their actions.
        const std::function<void()> action = prompt->buttons[*taken].action;
        prompt.reset();
        if (action)
            action();
    }
    return true;
}
