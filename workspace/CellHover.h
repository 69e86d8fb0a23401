// Whether the pointer is over the cell just drawn.
#pragma once

#include <imgui.h>

// The library's IsItemHovered answers for its keyboard navigation instead of the pointer once the
// arrow keys have moved it, until the mouse moves again; the cell keys follow the pointer, so the
// test is the pointer against the cell's rectangle in a window it hovers (not behind a dialog).
inline bool IsPointerOverLastItem()
{
    return ImGui::IsWindowHovered() && ImGui::IsMouseHoveringRect(ImGui::GetItemRectMin(), ImGui::GetItemRectMax());
}
