// The panels tile the window: Fields, Output, Timeline and Controls stacked from top to bottom, with
// splitters between them that the user drags; the "Needs a look" list shares the Controls tile, on
// its right. The tiles take no keyboard navigation of the library: the keys are the tool's (Tab is
// the field cursor, Up, Down and Enter the list's). Dear ImGui 1.86 has no docking, so the tiles are
// placed every frame from the splitters; the splitters are kept in "imgui.ini" in a section of their
// own ("[FieldloomLayout][Panels]").
#pragma once

#include <imgui.h>

#include "navigation/ViewFit.h"

enum class Panel { Fields, Output, Timeline, Controls };

// The UI context writes "imgui.ini" when it is destroyed, which is after the workspace has gone, so
// the splitters live as long as the process rather than in the workspace; a new workspace starts
// from the first-run places and the file's section (read at the context's first frame) overrides them.
class PanelLayout {
public:
    // Puts the splitters at their first-run places and registers the "imgui.ini" section, if a UI
    // context exists already.
    PanelLayout();
    // Registers the "imgui.ini" section with the current UI context, if it has not been; the context
    // reads the file at its first frame.
    static void RegisterSettings();

    // The splitters, drawn in the host window in the gaps between the panels; call before the panels.
    void DrawSplitters();
    // Places the panel's window in its tile and begins it; end it with ImGui::End.
    void Begin(Panel panel, ImGuiWindowFlags extraFlags = 0) const;
    // The "Needs a look" list's window, in the right part of the Controls tile; end it with ImGui::End.
    void BeginLookList() const;
    // The screen y of the panel's top edge, known before any panel of the frame is drawn.
    float Top(Panel panel) const;

    static Navigation::Splits& Splits();
};

// The size of each of columns × rows cells of frames of the given aspect ratio (width / height) that
// fits the current window's content region in both directions with the style's item spacing, with
// reservedHeight of it kept for lines of text among them.
ImVec2 FitCellsInWindow(int columns, int rows, float aspect, float reservedHeight = 0.0f);
