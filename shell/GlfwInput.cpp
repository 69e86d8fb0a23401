// The window's input callbacks into the input queue, and each frame's share of the queued input.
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

// GLFW callbacks are plain functions, so their state lives at file level and serves one
// installation at a time. The queue is empty before installation and after removal.
std::optional<InputQueue> g_Queue;
std::function<void()> g_OnEvent;

void NoteEvent()
{
    if (g_OnEvent)
        g_OnEvent();
}

// Without a queue the event is dropped, but the frame loop is still told.
void Queue(const InputEvent& event)
{
    if (g_Queue)
        g_Queue->Receive(event);
    NoteEvent();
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

void OnFocus(GLFWwindow* window, int focused)
{
    ImGui_ImplGlfw_WindowFocusCallback(window, focused);
    NoteEvent();
}

void OnMonitor(GLFWmonitor* monitor, int event)
{
    ImGui_ImplGlfw_MonitorCallback(monitor, event);
    NoteEvent();
}

void OnCursorEnter(GLFWwindow* window, int entered)
{
    ImGui_ImplGlfw_CursorEnterCallback(window, entered);
    NoteEvent();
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

void InstallInputCallbacks(GLFWwindow* window, std::function<void()> onEvent)
{
    // A fresh queue replaces an earlier one along with its waiting events, and it exists before
    // the first callback can run.
    g_Queue.emplace();
    g_OnEvent = std::move(onEvent);
    glfwSetKeyCallback(window, OnKey);
    glfwSetMouseButtonCallback(window, OnMouseButton);
    glfwSetCursorPosCallback(window, OnCursorPosition);
    glfwSetCursorEnterCallback(window, OnCursorEnter);
    glfwSetCharCallback(window, OnCharacter);
    glfwSetScrollCallback(window, OnScroll);
    glfwSetWindowFocusCallback(window, OnFocus);
    glfwSetMonitorCallback(OnMonitor);
}

void BeginInputFrame()
{
    ImGuiIO& io = ImGui::GetIO();
    if (g_Queue)
        g_Queue->DeliverFrame([&io](const InputEvent& event) { ApplyInputEvent(io, event); });

    // The backend reads the pointer and the buttons live from GLFW; what the queue delivered stands.
    const ImVec2 position = io.MousePos;
    // The backend's frame start overwrites these values. A click already released by now would
    // read as up there, so the delivered press is saved and put back.
    bool buttons[IM_ARRAYSIZE(io.MouseDown)];
    std::copy(std::begin(io.MouseDown), std::end(io.MouseDown), buttons);
    ImGui_ImplGlfw_NewFrame();
    io.MousePos = position;
    std::copy(std::begin(buttons), std::end(buttons), io.MouseDown);
}

bool InputGoingOn()
{
    if (g_Queue && g_Queue->HasWaiting())
        return true;
    // These flags reflect the input applied so far and the library's last frame, not the live
    // devices.
    const ImGuiIO& io = ImGui::GetIO();
    const auto held = [](bool down) { return down; };
    return io.WantTextInput || std::any_of(std::begin(io.KeysDown), std::end(io.KeysDown), held) ||
           std::any_of(std::begin(io.MouseDown), std::end(io.MouseDown), held);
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
    // The monitor callback is global to GLFW, not tied to the window, so it is cleared without
    // one.
    glfwSetMonitorCallback(nullptr);
    g_Queue.reset();
    g_OnEvent = nullptr;
}

} // namespace Walnut
