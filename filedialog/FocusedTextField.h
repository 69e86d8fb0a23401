// The keyboard focus of a text field that is asked to take it (a dialog opening, an error to mend),
// with every character typed from that moment on.
//
// Dear ImGui gives a field the keyboard a frame after SetKeyboardFocusHere and drops the characters
// typed before; in the frame the field becomes active it takes that frame's characters and then
// starts afresh over them (with AutoSelectAll, selects them, so the next character replaces them).
// A user typing right after the shortcut that opened a dialog would lose the first characters, so
// they are kept here until the field is active and handed to it in the frame after.
#pragma once

#include <imgui.h>

class FocusedTextField {
public:
    // The field takes the keyboard from its next frame on.
    void RequestFocus();
    // Call right before the field: asks for the focus and puts the kept characters ahead of this
    // frame's.
    void BeforeField();
    // Call right after the field (it is the last item): keeps the characters it did not take yet.
    void AfterField();

private:
    bool m_Requested = false;
    bool m_Active = false;
    ImVector<ImWchar> m_Kept;
};
