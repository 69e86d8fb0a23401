// Keys by the names the tool's commands use. Dear ImGui 1.86 names only the navigation keys, so keys
// are GLFW key codes, which the GLFW backend uses as Dear ImGui's key indices.
#pragma once

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <imgui.h>

namespace Key {
constexpr int RightArrow = GLFW_KEY_RIGHT;
constexpr int LeftArrow = GLFW_KEY_LEFT;
constexpr int UpArrow = GLFW_KEY_UP;
constexpr int DownArrow = GLFW_KEY_DOWN;
constexpr int Enter = GLFW_KEY_ENTER;
constexpr int Escape = GLFW_KEY_ESCAPE;
constexpr int Backspace = GLFW_KEY_BACKSPACE;
constexpr int A = GLFW_KEY_A;
constexpr int B = GLFW_KEY_B;
constexpr int C = GLFW_KEY_C;
constexpr int D = GLFW_KEY_D;
constexpr int F = GLFW_KEY_F;
constexpr int J = GLFW_KEY_J;
constexpr int K = GLFW_KEY_K;
constexpr int N = GLFW_KEY_N;
constexpr int O = GLFW_KEY_O;
constexpr int R = GLFW_KEY_R;
constexpr int S = GLFW_KEY_S;
constexpr int T = GLFW_KEY_T;
constexpr int Num1 = GLFW_KEY_1;
constexpr int Num2 = GLFW_KEY_2;
constexpr int Num3 = GLFW_KEY_3;
constexpr int Num4 = GLFW_KEY_4;
} // namespace Key

// Pressed in this frame, with the library's key repeat: a held key fires again after the repeat delay.
inline bool IsKeyPressed(int key)
{
    return ImGui::IsKeyPressed(key, true);
}
