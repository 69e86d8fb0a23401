// The Controls panel's warning about the script's source, kept in view under the status line from
// the load that found it until the user says "Understood": the last message alone would scroll away
// with the next one, and the warning concerns every picture shown.
#include <imgui.h>

#include "workspace/ExampleLayer.h"

void ExampleLayer::DrawSourceWarning()
{
    if (!m_SourceWarning)
        return;
    ImGui::PushStyleColor(ImGuiCol_Text, ImVec4(1.0f, 0.75f, 0.3f, 1.0f));
    ImGui::PushTextWrapPos(0.0f);
    ImGui::TextUnformatted(m_SourceWarning->c_str());
    ImGui::PopTextWrapPos();
    ImGui::PopStyleColor();
    if (ImGui::SmallButton("Understood"))
        m_SourceWarning.reset();
}
