// The "File", "Edit" and "Analysis" menus of the host window's menu bar.
#pragma once

#include <functional>

class ExampleLayer;

// Draws the menu (the shell calls it once per frame inside the menu bar) and runs the item chosen in
// this frame at once; New, Open and Exit ask to save unsaved edits first, and "Exit" then calls
// requestClose. The shortcut texts are captions only: the workspace's own frame reads the keys.
void DrawFileMenu(ExampleLayer& workspace, const std::function<void()>& requestClose);

// The "Edit" menu: "Undo <the edit's name>" and "Redo <name>", greyed when there is none.
void DrawEditMenu(ExampleLayer& workspace);
// The Analysis menu: the pass and the suggestion commands, greyed while they cannot run.
void DrawAnalysisMenu(ExampleLayer& workspace);
