// The tooltip of what the pointer rests on, placed so that it never hides the Controls' lines (the
// position with the cycle number, the status line) that the user reads after a key.
#pragma once

#include <string>

#include "workspace/PanelLayout.h"

// Shows text (lines split by '\n') as this frame's tooltip beside the pointer.
void ShowHoverTooltip(const PanelLayout& layout, const std::string& text);
