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
constexpr int Tab = GLFW_KEY_TAB;
constexpr int Escape = GLFW_KEY_ESCAPE;
constexpr int Backspace = GLFW_KEY_BACKSPACE;
constexpr int Home = GLFW_KEY_HOME;
constexpr int End = GLFW_KEY_END;
constexpr int PageUp = GLFW_KEY_PAGE_UP;
constexpr int PageDown = GLFW_KEY_PAGE_DOWN;
constexpr int F1 = GLFW_KEY_F1;
constexpr int F5 = GLFW_KEY_F5;
constexpr int LeftBracket = GLFW_KEY_LEFT_BRACKET;
constexpr int RightBracket = GLFW_KEY_RIGHT_BRACKET;
constexpr int Comma = GLFW_KEY_COMMA;
constexpr int Period = GLFW_KEY_PERIOD;
constexpr int Slash = GLFW_KEY_SLASH;
constexpr int Space = GLFW_KEY_SPACE;
constexpr int A = GLFW_KEY_A;
constexpr int B = GLFW_KEY_B;
constexpr int C = GLFW_KEY_C;
constexpr int D = GLFW_KEY_D;
constexpr int F = GLFW_KEY_F;
constexpr int G = GLFW_KEY_G;
constexpr int H = GLFW_KEY_H;
constexpr int J = GLFW_KEY_J;
constexpr int K = GLFW_KEY_K;
constexpr int L = GLFW_KEY_L;
constexpr int M = GLFW_KEY_M;
constexpr int N = GLFW_KEY_N;
constexpr int O = GLFW_KEY_O;
constexpr int R = GLFW_KEY_R;
constexpr int S = GLFW_KEY_S;
constexpr int T = GLFW_KEY_T;
constexpr int V = GLFW_KEY_V;
constexpr int X = GLFW_KEY_X;
constexpr int Y = GLFW_KEY_Y;
constexpr int Z = GLFW_KEY_Z;
constexpr int Num1 = GLFW_KEY_1;
constexpr int Num2 = GLFW_KEY_2;
constexpr int Num3 = GLFW_KEY_3;
constexpr int Num4 = GLFW_KEY_4;
constexpr int Ctrl = GLFW_KEY_LEFT_CONTROL;
} // namespace Key

// Pressed in this frame, with the library's key repeat: a held key fires again after the repeat delay.
inline bool IsKeyPressed(int key)
{
    return ImGui::IsKeyPressed(key, true);
}
