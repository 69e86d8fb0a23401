// The application shell as the program sees it: its settings, its layers and its frame loop.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/RedrawSchedule.h"
#include "shell/Walnut/Layer.h"
#include "shell/WindowPlacement.h"

struct GLFWwindow;
struct ImFont;
struct ImDrawData;

namespace Walnut {

// Filled by the program before the shell is built (Walnut::CreateApplication); the shell has no title
// of its own. Without a size, the window's size comes from the monitor's work area
// (shell/WindowPlacement.h) and, from the second run on, from the window the last run left, kept in
// "imgui.ini" beside the panel layout ("[FieldloomWindow][Main]"); a window of a given size (the
// benchmarks') opens at that size and is not remembered.
struct AppSettings {
    std::string Title;
    uint32_t Width = 0;
    uint32_t Height = 0;
};

// The application shell: one GLFW window with a Vulkan swap chain, a Dear ImGui context, the host
// window that fills the main window and carries the menu bar, and the frame loop that calls the
// layers once per frame. Frames are drawn only when something changed (see RedrawSchedule); in
// between, the loop sleeps in the window system, so an idle window costs nothing.
class Application {
public:
    // Opens the window and sets up Vulkan, Dear ImGui and the fonts; a failure ends the process with
    // a failure status after its message.
    explicit Application(const AppSettings& settings);
    // Detaches the layers, waits for the GPU, releases everything and clears g_AppRunning.
    ~Application();
    Application(const Application&) = delete;
    Application& operator=(const Application&) = delete;

    void AddLayer(std::shared_ptr<Layer> layer);
    void SetMenuBarHandler(std::function<void()> handler);
    GLFWwindow* NativeWindow() const { return m_Window; }
    void RequestClose() { m_Running = false; }
    // The window system's close request (the title bar's close button) calls handler instead of
    // closing the window; the handler calls RequestClose when the window may go.
    void SetCloseRequestHandler(std::function<void()> handler);
    // Sets the window's title; does nothing when it is already that.
    void SetWindowTitle(const std::string& title);
    void RunFrameLoop();

    // Any thread, at any time: the next frame is drawn (once and its settling frames), waking the
    // loop if it waits. For results that arrive from other threads, and for a layer that has work or
    // an animation left for the next frame. Does nothing without a running shell (headless tests).
    static void RequestRedraw();
    // UI thread, from a window-system callback: an event was handled; the following frames are drawn.
    void NoteEvent();

    // The running shell, or null (no shell: images then keep their pixels in memory).
    static Application* Get();

    ImFont* m_LabelFont = nullptr;

    struct Gpu; // the Vulkan state, private to the shell (shell/ShellGpu.h)
    Gpu& Graphics() const { return *m_Gpu; }

    // UI thread, from a window-system callback: the window moved, was resized, maximised or restored;
    // its place is what the settings file keeps.
    void NoteWindowPlacement();

    // The window the last run left, as the settings file's section gives it (read at the first frame).
    struct RememberedWindow {
        std::optional<ScreenRect> rect;
        bool maximized = false;
    };

private:
    void InitImGui();
    void RegisterWindowSettings();
    // At the first frame, once the settings are read: the window goes where the last run left it
    // and is shown (it is made hidden, so it never shows at another size first).
    void ShowWindowWhereRemembered();

    void RenderFrame(const ImDrawData& drawData);
    // Sleeps until a frame is due; false when the loop is to end.
    bool WaitForFrameDue();

    AppSettings m_Settings;
    GLFWwindow* m_Window = nullptr;
    bool m_Running = false;
    std::vector<std::shared_ptr<Layer>> m_LayerStack;
    std::function<void()> m_MenuBarHandler;
    std::function<void()> m_CloseRequestHandler;
    std::string m_Title;
    RememberedWindow m_RememberedWindow;
    // The window's place while it is neither maximised nor minimised, and whether it is maximised.
    ScreenRect m_WindowRect;
    bool m_Maximized = false;
    bool m_WindowShown = false;
    std::unique_ptr<Gpu> m_Gpu;
    RedrawSchedule m_Redraw;
};

// Implemented by the application: builds the shell with its layers. The caller owns the result.
Application* CreateApplication(int argc, char** argv);

} // namespace Walnut

// The process entry runs a shell while this is set; the shell's shutdown clears it.
extern bool g_AppRunning;
