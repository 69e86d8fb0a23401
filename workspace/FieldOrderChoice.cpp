// The Controls panel's field order for a clip whose frames state none. Shown only while the tool
// assumes one, since a clip that states its own is separated by it.
#include <imgui.h>

#include "project/DocumentEditor.h"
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
    // One undo step; the change of the member rebuilds the fields (Editing.cpp), as its undo does.
    ApplyEdit("Field order", m_ActiveCycle,
              [topFieldFirst](Project::DocumentEditor& editor) { Project::SetAssumedFieldOrder(editor, topFieldFirst); });
}
