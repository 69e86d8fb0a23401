// The application shell: the window, the GPU and Dear ImGui set up and taken down, and the frame
// loop.
#include "shell/Walnut/Application.h"

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <vector>

#define GLFW_INCLUDE_NONE
#include <GLFW/glfw3.h>
#include <backends/imgui_impl_glfw.h>
#include <imgui.h>
#include <imgui_internal.h>

#include "diagnostics/Diagnostics.h"
#include "shell/Fonts.h"
#include "shell/FramePacer.h"
#include "shell/GlfwInput.h"
#include "shell/HostWindow.h"
#include "shell/ShellGpu.h"
#include "shell/VulkanCheck.h"

// Stays true from program start until the last statement of the Application destructor, after the
// window and GLFW are gone.
bool g_AppRunning = true;

namespace Walnut {

namespace {

// Atomic: other threads read it to ask for a redraw.
std::atomic<Application*> g_RunningShell{nullptr};

constexpr VkClearColorValue kClearColor{{0.45f, 0.55f, 0.60f, 1.00f}};
// Used when there is no primary monitor, its video mode cannot be read, or it reports a rate of 0.
constexpr double kDefaultRefreshRate = 60.0;
// An idle loop wakes this often at most without a reason, and then draws nothing.
constexpr double kIdleWaitSeconds = 0.5;

void ReportGlfwError(int error, const char* description)
{
    Diagnostics::Printf("Glfw Error %d: %s\n", error, description);
}

double PrimaryMonitorRefreshRate()
{
    GLFWmonitor* monitor = glfwGetPrimaryMonitor();
    const GLFWvidmode* mode = monitor ? glfwGetVideoMode(monitor) : nullptr;
    return mode && mode->refreshRate > 0 ? mode->refreshRate : kDefaultRefreshRate;
}

// The window's own events (exposed, resized, minimised or restored, focus is the input's) change
// what must be drawn.
void NoteWindowEvent()
{
    if (Application* shell = Application::Get())
        shell->NoteEvent();
}

// Type and entry name together form the settings section header, [FieldloomWindow][Main]. Reading
// and writing share these constants; changing one means that an entry already saved is no longer
// recognised.
constexpr const char* kWindowSettingsType = "FieldloomWindow";
constexpr const char* kWindowSettingsEntry = "Main";
constexpr const char* kMaximizedLine = "Maximized=1";

// The work areas of the monitors, the primary one first.
std::vector<ScreenRect> MonitorWorkAreas()
{
    std::vector<ScreenRect> areas;
    int count = 0;
    GLFWmonitor** monitors = glfwGetMonitors(&count);
    GLFWmonitor* primary = glfwGetPrimaryMonitor();
    for (int i = 0; i < count; ++i) {
        ScreenRect area;
        glfwGetMonitorWorkarea(monitors[i], &area.x, &area.y, &area.width, &area.height);
        // An area without width or height could hold no window, so it is left out; the list may
        // therefore end up empty.
        if (area.width <= 0 || area.height <= 0)
            continue;
        // The primary monitor goes to the front and the others keep GLFW's order: A, B (primary),
        // C becomes B, A, C.
        if (monitors[i] == primary)
            areas.insert(areas.begin(), area);
        else
            areas.push_back(area);
    }
    return areas;
}

void NoteWindowPlacementChange()
{
    if (Application* shell = Application::Get())
        shell->NoteWindowPlacement();
}

// GLFW takes plain function pointers, so these lambdas capture nothing and reach the shell through
// Application::Get(). Position, size and maximise changes go to NoteWindowPlacement, which notes
// an event as well, so they also lead to a redraw.
void InstallWindowCallbacks(GLFWwindow* window)
{
    glfwSetWindowRefreshCallback(window, [](GLFWwindow*) { NoteWindowEvent(); });
    glfwSetFramebufferSizeCallback(window, [](GLFWwindow*, int, int) { NoteWindowEvent(); });
    glfwSetWindowIconifyCallback(window, [](GLFWwindow*, int) { NoteWindowEvent(); });
    glfwSetWindowContentScaleCallback(window, [](GLFWwindow*, float, float) { NoteWindowEvent(); });
    glfwSetWindowPosCallback(window, [](GLFWwindow*, int, int) { NoteWindowPlacementChange(); });
    glfwSetWindowSizeCallback(window, [](GLFWwindow*, int, int) { NoteWindowPlacementChange(); });
    glfwSetWindowMaximizeCallback(window, [](GLFWwindow*, int) { NoteWindowPlacementChange(); });
}

void RemoveWindowCallbacks(GLFWwindow* window)
{
    glfwSetWindowRefreshCallback(window, nullptr);
    glfwSetFramebufferSizeCallback(window, nullptr);
    glfwSetWindowIconifyCallback(window, nullptr);
    glfwSetWindowContentScaleCallback(window, nullptr);
    glfwSetWindowPosCallback(window, nullptr);
    glfwSetWindowSizeCallback(window, nullptr);
    glfwSetWindowMaximizeCallback(window, nullptr);
}

} // namespace

// Brings up GLFW, the window, the GPU and Dear ImGui in that order, since each step uses the one
// before. A width or height of 0 in the settings asks for the remembered placement; otherwise the
// window opens visible at the given size.
Application::Application(const AppSettings& settings) : m_Settings(settings)
{
    // Set first: the font atlas made during start-up is already a GPU image.
    g_RunningShell = this;

    // GLFW allows this before glfwInit, so errors of the initialisation itself are reported too.
    glfwSetErrorCallback(ReportGlfwError);
    if (!glfwInit())
        FailStartup("Could not initialize GLFW!\n", EXIT_FAILURE);

    // Vulkan draws the window, so GLFW must not create an OpenGL context for it.
    glfwWindowHint(GLFW_CLIENT_API, GLFW_NO_API);
    // Hidden until the first frame has read where the last run left it.
    const bool remembered = m_Settings.Width == 0 || m_Settings.Height == 0;
    glfwWindowHint(GLFW_VISIBLE, remembered ? GLFW_FALSE : GLFW_TRUE);
    const std::vector<ScreenRect> workAreas = MonitorWorkAreas();
    // The remembered rectangle is not known yet, so a hidden window gets one derived from the
    // monitors alone. With a fixed size, the 0, 0 is only a placeholder: the system chooses the
    // position.
    m_WindowRect = remembered ? OpeningWindowRect(std::nullopt, workAreas)
                              : ScreenRect{0, 0, static_cast<int>(m_Settings.Width), static_cast<int>(m_Settings.Height)};
    m_Window = glfwCreateWindow(m_WindowRect.width, m_WindowRect.height, m_Settings.Title.c_str(), nullptr, nullptr);
    m_Title = m_Settings.Title;
    if (!m_Window)
        FailStartup("Could not create the main window\n", EXIT_FAILURE);
    if (remembered)
        glfwSetWindowPos(m_Window, m_WindowRect.x, m_WindowRect.y);
    // While this is false, NoteWindowPlacement records nothing and the settings handler writes
    // nothing, so the provisional rectangle cannot replace the remembered one.
    m_WindowShown = !remembered;
    if (!glfwVulkanSupported())
        FailStartup("GLFW: Vulkan not supported!\n", EXIT_FAILURE);

    int framebufferWidth = 0;
    int framebufferHeight = 0;
    // The GPU needs pixels, while the window size is in screen coordinates: on a display scaled by
    // two, an 800x600 window can have a 1600x1200 framebuffer.
    glfwGetFramebufferSize(m_Window, &framebufferWidth, &framebufferHeight);
    m_Gpu = std::make_unique<Gpu>(m_Window, static_cast<uint32_t>(framebufferWidth),
                                  static_cast<uint32_t>(framebufferHeight));
    InitImGui();
}

// Needs m_Window and m_Gpu. Everything here must be in place before the first ImGui::NewFrame,
// which loads the settings file and expects a built font atlas.
void Application::InitImGui()
{
    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();

    // The backend's own callbacks stay out: ours queue the input in arrival order (shell/InputQueue.h).
    ImGui_ImplGlfw_InitForVulkan(m_Window, false);
    InstallInputCallbacks(m_Window, NoteWindowEvent);
    InstallWindowCallbacks(m_Window);

    io.BackendRendererName = "fieldloom_vulkan";
    // Promises that the renderer honours each draw command's vertex offset, which lets one draw
    // list exceed 65,536 vertices with 16-bit indices.
    io.BackendFlags |= ImGuiBackendFlags_RendererHasVtxOffset;

    if (!m_WindowShown)
        RegisterWindowSettings();

    // Fonts must be added before the atlas pixels are fetched below, because that call builds the
    // atlas. The first font added becomes the default; the label font is kept for explicit use.
    m_LabelFont = AddBuiltInFonts(*io.Fonts);
    io.FontDefault = io.Fonts->Fonts[0];

    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    // The atlas reaches the GPU with the first frame's uploads.
    m_Gpu->FontAtlas = std::make_unique<Image>(static_cast<uint32_t>(width), static_cast<uint32_t>(height),
                                               PixelFormat::Rgba8, pixels);
    // Draw commands for text carry this id, so it must name the image made just above.
    io.Fonts->SetTexID(m_Gpu->FontAtlas->TextureId());
}

void Application::RegisterWindowSettings()
{
    ImGuiSettingsHandler handler;
    handler.TypeName = kWindowSettingsType;
    handler.TypeHash = ImHashStr(kWindowSettingsType);
    handler.ReadOpenFn = [](ImGuiContext*, ImGuiSettingsHandler*, const char* name) -> void* {
        Application* shell = Get();
        // A null result makes Dear ImGui skip the lines of that entry, so sections with another
        // name are ignored.
        return shell && std::strcmp(name, kWindowSettingsEntry) == 0 ? &shell->m_RememberedWindow : nullptr;
    };
    handler.ReadLineFn = [](ImGuiContext*, ImGuiSettingsHandler*, void* entry, const char* line) {
        auto& remembered = *static_cast<RememberedWindow*>(entry);
        // The two kinds of line may come in either order, and a line that is neither changes
        // nothing.
        if (std::strcmp(line, kMaximizedLine) == 0)
            remembered.maximized = true;
        else if (const std::optional<ScreenRect> rect = ParseWindowRectLine(line))
            remembered.rect = rect;
    };
    handler.WriteAllFn = [](ImGuiContext*, ImGuiSettingsHandler*, ImGuiTextBuffer* out) {
        const Application* shell = Get();
        if (!shell || !shell->m_WindowShown)
            return;
        out->appendf("[%s][%s]\n%s\n", kWindowSettingsType, kWindowSettingsEntry,
                     WindowRectLine(shell->m_WindowRect).c_str());
        if (shell->m_Maximized)
            out->appendf("%s\n", kMaximizedLine);
        out->append("\n");
    };
    ImGui::GetCurrentContext()->SettingsHandlers.push_back(handler);
}

// Runs once, inside the first frame, after ImGui::NewFrame has passed the saved lines to the
// settings handler. Without a saved rectangle, OpeningWindowRect gets an empty optional and
// decides from the monitors.
void Application::ShowWindowWhereRemembered()
{
    m_WindowRect = OpeningWindowRect(m_RememberedWindow.rect, MonitorWorkAreas());
    glfwSetWindowSize(m_Window, m_WindowRect.width, m_WindowRect.height);
    glfwSetWindowPos(m_Window, m_WindowRect.x, m_WindowRect.y);
    glfwShowWindow(m_Window);
    // Maximising comes after the normal size and position are set, so that restoring the window
    // later returns to that rectangle.
    if (m_RememberedWindow.maximized)
        glfwMaximizeWindow(m_Window);
    // Set only now, so callbacks fired by the calls above could not overwrite m_WindowRect
    // halfway; the next call then records the final state.
    m_WindowShown = true;
    NoteWindowPlacement();
    NoteEvent();
}

void Application::NoteWindowPlacement()
{
    NoteEvent();
    if (!m_WindowShown)
        return;
    m_Maximized = glfwGetWindowAttrib(m_Window, GLFW_MAXIMIZED) == GLFW_TRUE;
    // Only the normal rectangle is kept. A 1280x720 window maximised to 1920x1080 stays recorded
    // as 1280x720 with m_Maximized set; a minimised window keeps its last rectangle as well.
    if (!m_Maximized && glfwGetWindowAttrib(m_Window, GLFW_ICONIFIED) != GLFW_TRUE) {
        glfwGetWindowPos(m_Window, &m_WindowRect.x, &m_WindowRect.y);
        glfwGetWindowSize(m_Window, &m_WindowRect.width, &m_WindowRect.height);
    }
    // Only marks the settings as changed; Dear ImGui writes them in a later frame, which groups
    // the many events of one drag.
    ImGui::MarkIniSettingsDirty();
}

// Takes things down in dependency order. Layers detach while the GPU and Dear ImGui still work,
// and the device must be idle before its images are released.
Application::~Application()
{
    for (const std::shared_ptr<Layer>& layer : m_LayerStack)
        layer->Detach();
    m_LayerStack.clear();

    m_Gpu->Uploads.WaitIdle();
    CheckVkResult(vkDeviceWaitIdle(m_Gpu->Device.Device()));
    m_Gpu->FontAtlas.reset();
    m_Gpu->Device.Releases().ReleaseAll();
    // From here on no image can reach the device; one destroyed later (after the process's last
    // frame) has nothing left to release.
    g_RunningShell = nullptr;

    // The backend shutdown needs the ImGui context, and the GPU objects were made for the window,
    // so both go before what they depend on.
    ImGui_ImplGlfw_Shutdown();
    RemoveWindowCallbacks(m_Window);
    RemoveInputCallbacks(m_Window);
    ImGui::DestroyContext();
    m_Gpu.reset();
    glfwDestroyWindow(m_Window);
    glfwTerminate();

    g_AppRunning = false;
}

Application* Application::Get()
{
    return g_RunningShell;
}

void Application::AddLayer(std::shared_ptr<Layer> layer)
{
    // The layer is already in the stack when its Attach runs.
    m_LayerStack.push_back(layer);
    layer->Attach();
}

void Application::SetMenuBarHandler(std::function<void()> handler)
{
    m_MenuBarHandler = std::move(handler);
}

void Application::SetCloseRequestHandler(std::function<void()> handler)
{
    m_CloseRequestHandler = std::move(handler);
    // GLFW sets the close flag before calling this. With a handler the flag is cleared, so the
    // loop goes on and the handler decides; without one the flag stays and the loop ends.
    glfwSetWindowCloseCallback(m_Window, [](GLFWwindow* window) {
        Application* shell = g_RunningShell.load();
        if (!shell || !shell->m_CloseRequestHandler)
            return;
        glfwSetWindowShouldClose(window, GLFW_FALSE);
        shell->m_CloseRequestHandler();
        // The handler may have put a question on screen.
        shell->NoteEvent();
    });
}

void Application::SetWindowTitle(const std::string& title)
{
    // Lets callers pass the title repeatedly without a call to the window system each time.
    if (title == m_Title)
        return;
    m_Title = title;
    glfwSetWindowTitle(m_Window, title.c_str());
}

void Application::RequestRedraw()
{
    Application* shell = g_RunningShell.load();
    if (!shell)
        return;
    // The request must be recorded before the wake-up: woken first, the loop could find no reason
    // to draw and go back to waiting.
    shell->m_Redraw.Request();
    // Wakes the loop from its wait for events; it then sees the request.
    glfwPostEmptyEvent();
}

void Application::NoteEvent()
{
    m_Redraw.EventHandled();
}

// Blocks until a frame is due and returns false when the loop should end. Pending events are
// handled first, since their callbacks may make a frame due.
bool Application::WaitForFrameDue()
{
    glfwPollEvents();
    while (!m_Redraw.FrameDue(InputGoingOn())) {
        if (glfwWindowShouldClose(m_Window) || !m_Running)
            return false;
        // The timeout bounds the wait, so the conditions are checked again even when no event
        // arrives.
        glfwWaitEventsTimeout(kIdleWaitSeconds);
    }
    m_Redraw.FrameStarted();
    // Checked again because the event that made the frame due may have been the close request.
    return !glfwWindowShouldClose(m_Window) && m_Running;
}

void Application::RunFrameLoop()
{
    m_Running = true;
    // The rate is read once, so a later change of monitor or video mode does not alter the pacing.
    FramePacer pacer(PrimaryMonitorRefreshRate());
    while (WaitForFrameDue()) {
        int framebufferWidth = 0;
        int framebufferHeight = 0;
        glfwGetFramebufferSize(m_Window, &framebufferWidth, &framebufferHeight);
        // A minimised window can have a 0x0 framebuffer, for which no swap chain can be made; the
        // rebuild stays pending until there is a size.
        if (m_Gpu->Chain.RebuildPending() && framebufferWidth > 0 && framebufferHeight > 0)
            m_Gpu->Chain.Rebuild(static_cast<uint32_t>(framebufferWidth), static_cast<uint32_t>(framebufferHeight));

        // Input goes in before NewFrame, which turns it into the state the widgets see.
        BeginInputFrame();
        ImGui::NewFrame();
        if (!m_WindowShown)
            ShowWindowWhereRemembered();
        DrawHostWindow(m_MenuBarHandler, m_LayerStack);
        ImGui::Render();

        // The frame's texture uploads go to the GPU ahead of the frame that draws them.
        m_Gpu->Uploads.SubmitFrame();
        const ImDrawData& drawData = *ImGui::GetDrawData();
        const bool minimised = drawData.DisplaySize.x <= 0.0f || drawData.DisplaySize.y <= 0.0f;
        // A minimised window still runs its interface and uploads; only the drawing is left out.
        if (!minimised)
            RenderFrame(drawData);
        // A swap chain found out of date shows nothing new until it is rebuilt, in the next frame.
        if (!minimised && m_Gpu->Chain.RebuildPending())
            NoteEvent();
        pacer.WaitForNextFrame();
    }
}

// Every BeginFrame that yields a command buffer is matched by EndFrame. With a rebuild pending or
// no buffer, the frame is dropped and nothing is presented.
void Application::RenderFrame(const ImDrawData& drawData)
{
    Swapchain& chain = m_Gpu->Chain;
    if (chain.RebuildPending())
        return;
    const VkCommandBuffer commands = chain.BeginFrame(kClearColor);
    if (commands == VK_NULL_HANDLE)
        return;
    m_Gpu->Renderer.Draw(drawData, commands, chain.FrameSlot());
    chain.EndFrame();
}

} // namespace Walnut
