#include "shell/GlfwInput.h"

#include <algorithm>
#include <optional>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>

#include "shell/ImGuiInput.h"
#include "shell/InputQueue.h"

namespace Walnut {

namespace {

std::optional<InputQueue> g_Queue;

void Queue(const InputEvent& event)
{
    if (g_Queue)
        g_Queue->Receive(event);
}

void OnKey(GLFWwindow*, int key, int scancode, int action, int mods)
{
    Queue({InputEvent::Source::Key, key, scancode, action, mods});
}

void OnMouseButton(GLFWwindow*, int button, int action, int mods)
{
    Queue({InputEvent::Source::MouseButton, button, 0, action, mods});
}

void OnCursorPosition(GLFWwindow*, double x, double y)
{
    InputEvent event{InputEvent::Source::MousePosition};
    event.x = x;
    event.y = y;
    Queue(event);
}

void OnCursorEnter(GLFWwindow* window, int entered)
{
    ImGui_ImplGlfw_CursorEnterCallback(window, entered);
    // Entering comes with a position; leaving hovers nothing (a drag outside keeps sending positions).
    if (!entered) {
        InputEvent event{InputEvent::Source::MousePosition};
        event.x = kNoPosition;
        event.y = kNoPosition;
        Queue(event);
    }
}

void OnCharacter(GLFWwindow*, unsigned int codepoint)
{
    Queue({InputEvent::Source::Character, static_cast<int>(codepoint)});
}

void OnScroll(GLFWwindow*, double x, double y)
{
    InputEvent event{InputEvent::Source::Scroll};
    event.x = x;
    event.y = y;
    Queue(event);
}

} // namespace

void InstallInputCallbacks(GLFWwindow* window)
{
    g_Queue.emplace();
    glfwSetKeyCallback(window, OnKey);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetCursorPosCallback(window, OnCursorPosition);
    glfwSetCursorEnterCallback(window, OnCursorEnter);
    glfwSetCharCallback(window, OnCharacter);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetWindowFocusCallback(window, ImGui_ImplGlfw_WindowFocusCallback);
    glfwSetMonitorCallback(ImGui_ImplGlfw_MonitorCallback);
}

void BeginInputFrame()
{
    ImGuiIO& io = ImGui::GetIO();
    if (g_Queue)
        g_Queue->DeliverFrame([&io](const InputEvent& event) { ApplyInputEvent(io, event); });

    // The backend reads the pointer and the buttons live from GLFW; what the queue delivered stands.
    const ImVec2 position = io.MousePos;
    bool buttons[IM_ARRAYSIZE(io.MouseDown)];
    std::copy(std::begin(io.MouseDown), std::end(io.MouseDown), buttons);
    ImGui_ImplGlfw_NewFrame();
    io.MousePos = position;
    std::copy(std::begin(buttons), std::end(buttons), io.MouseDown);
}

bool InputWaiting()
{
    return g_Queue && g_Queue->HasWaiting();
}

void RemoveInputCallbacks(GLFWwindow* window)
{
    glfwSetKeyCallback(window, nullptr);
    glfwSetMouseButtonCallback(window, nullptr);
    glfwSetCursorPosCallback(window, nullptr);
    glfwSetCursorEnterCallback(window, nullptr);
    glfwSetCharCallback(window, nullptr);
    glfwSetScrollCallback(window, nullptr);
    glfwSetWindowFocusCallback(window, nullptr);
    glfwSetMonitorCallback(nullptr);
    g_Queue.reset();
}

} // namespace Walnut
