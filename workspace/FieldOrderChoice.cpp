// The Controls panel's field order for a clip whose frames state none. Shown only while the tool
// assumes one, since a clip that states its own is separated by it.
#include <imgui.h>

#include "project/FieldOrder.h"
#include "workspace/ExampleLayer.h"

void ExampleLayer::DrawFieldOrderChoice()
{
    if (!m_AssumedTopFieldFirst)
        return;
    static const char* const kChoices[] = {"top field first", "bottom field first"};
    int choice = *m_AssumedTopFieldFirst ? 0 : 1;
    if (ImGui::Combo("Field order", &choice, kChoices, IM_ARRAYSIZE(kChoices)))
        ChooseAssumedFieldOrder(choice == 0);
}

void ExampleLayer::ChooseAssumedFieldOrder(bool topFieldFirst)
{
    if (!m_Script || !m_AssumedTopFieldFirst || *m_AssumedTopFieldFirst == topFieldFirst)
        return;
    Project::SetAssumedFieldOrder(m_Project, topFieldFirst);
    // The script is not run again: only the split into fields and what is made of them change.
    BuildFieldClip(true);
}
