// The "File" menu of the host window's menu bar.
#pragma once

#include <functional>

class ExampleLayer;

// Draws the menu (the shell calls it once per frame inside the menu bar) and runs the item chosen in
// this frame at once. "Exit" calls requestClose. The shortcut texts are captions only: the workspace's
// own frame reads Ctrl+N, Ctrl+O and Ctrl+S.
void DrawFileMenu(ExampleLayer& workspace, const std::function<void()>& requestClose);
