// The headless rig: a UI context without a window that runs workspace frames with scripted input.
#include "tests/rig/HeadlessRig.h"

#include <cstdlib>
#include <filesystem>
#include <string>

#include <unistd.h>

#include "shell/Fonts.h"
#include "shell/HostWindow.h"
#include "shell/ImGuiInput.h"
#include "shell/Keys.h"
#include "workspace/ExampleLayer.h"

namespace TestRig {

namespace {
// A frame of 1/60 s: long enough that key repeat and double-click timing behave as on a display.
constexpr float kFrameSeconds = 1.0f / 60.0f;
} // namespace

// The order matters: the environment is set before any workspace code runs under this rig, and the
// fonts are added before the atlas is built. The context and g_LabelFont are global, so two rigs
// must not be alive at once.
HeadlessRig::HeadlessRig(ImVec2 displaySize)
{
    // What the workspace keeps in the user's state folder (crash journals, the recent projects) and
    // settings folder (the presets agreed to) goes to folders of the test process's own.
    const std::string state =
        (std::filesystem::temp_directory_path() / ("fieldloom-test-state-" + std::to_string(::getpid()))).string();
    // The last argument replaces a value already set. The destructor does not restore it, and rigs
    // in one process share the folder because its name depends on the process id alone.
    setenv("XDG_STATE_HOME", state.c_str(), 1);
    const std::string config =
        (std::filesystem::temp_directory_path() / ("fieldloom-test-config-" + std::to_string(::getpid()))).string();
    setenv("XDG_CONFIG_HOME", config.c_str(), 1);

    IMGUI_CHECKVERSION();
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr; // tests never read or write "imgui.ini"
    io.DisplaySize = displaySize;
    io.DeltaTime = kFrameSeconds;
    io.ConfigFlags |= ImGuiConfigFlags_NavEnableKeyboard;
    ImGui::StyleColorsDark();

    g_LabelFont = Walnut::AddBuiltInFonts(*io.Fonts);
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    // Asking for the pixels builds the atlas, which NewFrame requires. The pixels themselves go
    // unused, but the glyph coordinates computed here are what text is laid out with.
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    io.Fonts->SetTexID(reinterpret_cast<ImTextureID>(static_cast<intptr_t>(1)));

    // The navigation keys by GLFW key code, as the shell's GLFW backend maps them.
    io.KeyMap[ImGuiKey_Tab] = GLFW_KEY_TAB;
    io.KeyMap[ImGuiKey_LeftArrow] = GLFW_KEY_LEFT;
    io.KeyMap[ImGuiKey_RightArrow] = GLFW_KEY_RIGHT;
    io.KeyMap[ImGuiKey_UpArrow] = GLFW_KEY_UP;
    io.KeyMap[ImGuiKey_DownArrow] = GLFW_KEY_DOWN;
    io.KeyMap[ImGuiKey_PageUp] = GLFW_KEY_PAGE_UP;
    io.KeyMap[ImGuiKey_PageDown] = GLFW_KEY_PAGE_DOWN;
    io.KeyMap[ImGuiKey_Home] = GLFW_KEY_HOME;
    io.KeyMap[ImGuiKey_End] = GLFW_KEY_END;
    io.KeyMap[ImGuiKey_Insert] = GLFW_KEY_INSERT;
    io.KeyMap[ImGuiKey_Delete] = GLFW_KEY_DELETE;
    io.KeyMap[ImGuiKey_Backspace] = GLFW_KEY_BACKSPACE;
    io.KeyMap[ImGuiKey_Space] = GLFW_KEY_SPACE;
    io.KeyMap[ImGuiKey_Enter] = GLFW_KEY_ENTER;
    io.KeyMap[ImGuiKey_Escape] = GLFW_KEY_ESCAPE;
    io.KeyMap[ImGuiKey_KeyPadEnter] = GLFW_KEY_KP_ENTER;
    // These letters serve the shortcuts of text fields: select all, copy, paste, cut, redo and
    // undo.
    io.KeyMap[ImGuiKey_A] = GLFW_KEY_A;
    io.KeyMap[ImGuiKey_C] = GLFW_KEY_C;
    io.KeyMap[ImGuiKey_V] = GLFW_KEY_V;
    io.KeyMap[ImGuiKey_X] = GLFW_KEY_X;
    io.KeyMap[ImGuiKey_Y] = GLFW_KEY_Y;
    io.KeyMap[ImGuiKey_Z] = GLFW_KEY_Z;
    // The library takes this position as no mouse, so nothing is hovered until a test moves the
    // pointer.
    io.MousePos = ImVec2(-FLT_MAX, -FLT_MAX);
}

// The label font lives in the atlas that goes with the context, so the global pointer is cleared
// before it would dangle.
HeadlessRig::~HeadlessRig()
{
    g_LabelFont = nullptr;
    ImGui::DestroyContext();
}

// Input is put in place before NewFrame, which samples it, and taps are lifted after Render. The
// UI therefore sees a tap's release in the following frame: a button that acts on release needs a
// second RunFrame after Click().
void HeadlessRig::RunFrame(const std::vector<std::shared_ptr<Walnut::Layer>>& layers,
                           const std::function<void()>& menuBarHandler)
{
    ImGuiIO& io = ImGui::GetIO();
    m_Queue.DeliverFrame([&io](const Walnut::InputEvent& event) { Walnut::ApplyInputEvent(io, event); });
    // Taps are applied after the queue, so a queued release of the same key does not cancel them
    // in this frame.
    for (const int key : m_TappedKeys)
        io.KeysDown[key] = true;
    if (m_Click)
        io.MouseDown[0] = true;

    ImGui::NewFrame();
    Walnut::DrawHostWindow(menuBarHandler, layers);
    ImGui::Render();

    // This also lifts a key that was down through Hold(), so tapping a held key ends the hold.
    for (const int key : m_TappedKeys)
        io.KeysDown[key] = false;
    m_TappedKeys.clear();
    if (m_Click)
        io.MouseDown[0] = false;
    m_Click = false;
}

void HeadlessRig::RunFrame(const std::shared_ptr<Walnut::Layer>& layer, const std::function<void()>& menuBarHandler)
{
    RunFrame(std::vector<std::shared_ptr<Walnut::Layer>>{layer}, menuBarHandler);
}

// Calls before the same frame add up, and their keys go down together.
void HeadlessRig::Press(std::initializer_list<int> keys)
{
    m_TappedKeys.insert(m_TappedKeys.end(), keys.begin(), keys.end());
}

// Takes effect at the next NewFrame without passing through the queue. The key indexes an array
// directly, so GLFW_KEY_UNKNOWN, which is -1, must not be given.
void HeadlessRig::Hold(int key, bool down)
{
    ImGui::GetIO().KeysDown[key] = down;
}

// Both forms are set because code may read either the modifier flags or the key states. The state
// lasts until the next call, and an omitted argument lets its key go: SetModifiers(true) holds
// Ctrl and releases Shift and Alt.
void HeadlessRig::SetModifiers(bool ctrl, bool shift, bool alt)
{
    ImGuiIO& io = ImGui::GetIO();
    io.KeyCtrl = ctrl;
    io.KeyShift = shift;
    io.KeyAlt = alt;
    io.KeysDown[GLFW_KEY_LEFT_CONTROL] = ctrl;
    io.KeysDown[GLFW_KEY_LEFT_SHIFT] = shift;
    io.KeysDown[GLFW_KEY_LEFT_ALT] = alt;
}

// The queue keeps a press and its release in separate frames, so a tap needs at least two RunFrame
// calls to finish.
void HeadlessRig::QueueTap(int key)
{
    m_Queue.Receive({Walnut::InputEvent::Source::Key, key, 0, GLFW_PRESS});
    m_Queue.Receive({Walnut::InputEvent::Source::Key, key, 0, GLFW_RELEASE});
}

void HeadlessRig::QueueKey(int key, bool down)
{
    m_Queue.Receive({Walnut::InputEvent::Source::Key, key, 0, down ? GLFW_PRESS : GLFW_RELEASE});
}

void HeadlessRig::QueueMouseMove(ImVec2 position)
{
    Walnut::InputEvent event{Walnut::InputEvent::Source::MousePosition};
    event.x = position.x;
    event.y = position.y;
    m_Queue.Receive(event);
}

// Sets the position at once, unlike QueueMouseMove(); a queued move delivered by the next frame
// replaces it.
void HeadlessRig::MoveMouse(ImVec2 position)
{
    ImGui::GetIO().MousePos = position;
}

// This is a flag, not a count: two calls before one frame make a single click.
void HeadlessRig::Click()
{
    m_Click = true;
}

void HeadlessRig::TypeText(const char* utf8)
{
    ImGui::GetIO().AddInputCharactersUTF8(utf8);
}

// The context owns the data. It is null before the first frame and stays valid until the next
// NewFrame, so read it before running another frame.
ImDrawData* HeadlessRig::DrawData() const
{
    return ImGui::GetDrawData();
}

} // namespace TestRig
