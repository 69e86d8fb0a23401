#include "shell/GlfwInput.h"

#include <optional>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "shell/InputLatch.h"

namespace Walnut {

namespace {

std::optional<InputLatch> g_Latch;
// The mouse buttons as the latch has delivered them (Dear ImGui knows five).
bool g_DeliveredMouseDown[IM_ARRAYSIZE(ImGuiIO::MouseDown)] = {};

void DeliverToBackend(GLFWwindow* window, const InputEvent& event)
{
    if (event.source == InputEvent::Source::Key) {
        ImGui_ImplGlfw_KeyCallback(window, event.code, event.scancode, event.action, event.mods);
        return;
    }
    ImGui_ImplGlfw_MouseButtonCallback(window, event.code, event.action, event.mods);
    if (event.code >= 0 && event.code < IM_ARRAYSIZE(g_DeliveredMouseDown))
        g_DeliveredMouseDown[event.code] = event.action == GLFW_PRESS;
}

void OnKey(GLFWwindow*, int key, int scancode, int action, int mods)
{
    if (g_Latch)
        g_Latch->Receive({InputEvent::Source::Key, key, scancode, action, mods});
}

void OnMouseButton(GLFWwindow*, int button, int action, int mods)
{
    if (g_Latch)
        g_Latch->Receive({InputEvent::Source::MouseButton, button, 0, action, mods});
}

} // namespace

void InstallInputCallbacks(GLFWwindow* window)
{
    // One window: the latch delivers every event to it.
    g_Latch.emplace([window](const InputEvent& event) { DeliverToBackend(window, event); });
    glfwSetKeyCallback(window, OnKey);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetCharCallback(window, ImGui_ImplGlfw_CharCallback);
    glfwSetScrollCallback(window, ImGui_ImplGlfw_ScrollCallback);
    glfwSetWindowFocusCallback(window, ImGui_ImplGlfw_WindowFocusCallback);
    glfwSetCursorEnterCallback(window, ImGui_ImplGlfw_CursorEnterCallback);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
}

void DeliverHeldBackInput()
{
    if (g_Latch)
        g_Latch->FrameRead();
}

void ApplyLatchedMouseButtons()
{
    ImGuiIO& io = ImGui::GetIO();
    for (int button = 0; button < IM_ARRAYSIZE(g_DeliveredMouseDown); ++button)
        io.MouseDown[button] = g_DeliveredMouseDown[button];
}

void RemoveInputCallbacks(GLFWwindow* window)
{
    glfwSetKeyCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, nullptr);
    glfwSetCharCallback(window, nullptr);
    glfwSetScrollCallback(window, nullptr);
    glfwSetWindowFocusCallback(window, nullptr);
    glfwSetCursorEnterCallback(window, nullptr);
    glfwSetMonitorCallback(nullptr);
    g_Latch.reset();
    for (bool& down : g_DeliveredMouseDown)
        down = false;
}

} // namespace Walnut
