// Handing the keyboard to a text field, with the characters typed before it took it.
#include "filedialog/FocusedTextField.h"

void FocusedTextField::RequestFocus()
{
    m_Requested = true;
    m_Active = false;
    m_Kept.clear();
}

void FocusedTextField::BeforeField()
{
    if (!m_Requested)
        return;
    ImVector<ImWchar>& queue = ImGui::GetIO().InputQueueCharacters;
    if (!m_Active) {
        // Until the field is active (a request already made again would start it afresh), the
        // characters wait here: in the frame the field becomes active it would take them and then
        // select its text again, so that the next character replaces them.
        ImGui::SetKeyboardFocusHere();
        for (const ImWchar c : queue)
            m_Kept.push_back(c);
        queue.clear();
        return;
    }
    for (const ImWchar c : queue)
        m_Kept.push_back(c);
    queue.swap(m_Kept);
    m_Kept.clear();
}

void FocusedTextField::AfterField()
{
    if (!m_Requested)
        return;
    if (m_Active)
        m_Requested = false; // the field has taken the kept characters
    else
        m_Active = ImGui::IsItemActive();
}
