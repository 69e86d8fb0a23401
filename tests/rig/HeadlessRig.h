// A Dear ImGui context with no platform or renderer backend, for driving the workspace in tests:
// frames run through the same host window as the shell, keys and the mouse are injected between
// frames, and images keep their pixels in memory because no shell (no GPU) exists.
#pragma once

#include <functional>
#include <initializer_list>
#include <memory>
#include <vector>

#include <imgui.h>

#include "shell/InputQueue.h"
#include "shell/Walnut/Layer.h"

namespace TestRig {

class HeadlessRig {
public:
    explicit HeadlessRig(ImVec2 displaySize = ImVec2(1600.0f, 900.0f));
    ~HeadlessRig();
    HeadlessRig(const HeadlessRig&) = delete;
    HeadlessRig& operator=(const HeadlessRig&) = delete;

    // Runs one complete frame: NewFrame, the host window with the menu-bar handler (if any) and the
    // layers' RenderUI, Render. Keys pressed with Press() are down during this frame only.
    void RunFrame(const std::vector<std::shared_ptr<Walnut::Layer>>& layers,
                  const std::function<void()>& menuBarHandler = {});
    void RunFrame(const std::shared_ptr<Walnut::Layer>& layer, const std::function<void()>& menuBarHandler = {});

    // Keys (GLFW key codes, see shell/Keys.h) that go down at the start of the next frame and are
    // released after it, as a quick tap.
    void Press(std::initializer_list<int> keys);
    // Keys that stay down until released; a held key repeats at the library's rate as frames pass.
    void Hold(int key, bool down);
    void SetModifiers(bool ctrl, bool shift = false, bool alt = false);

    void MoveMouse(ImVec2 position);
    // The left button goes down at the start of the next frame and up after it.
    void Click();
    void TypeText(const char* utf8);

    // Input as the window system would report it, queued in arrival order and handed to the frames
    // by the shell's input queue: a key tapped (press, then release) and a pointer move.
    void QueueTap(int key);
    void QueueKey(int key, bool down);
    void QueueMouseMove(ImVec2 position);
    // Queued input is waiting for a later frame.
    bool InputWaiting() const { return m_Queue.HasWaiting(); }

    // The draw data of the last frame.
    ImDrawData* DrawData() const;

private:
    std::vector<int> m_TappedKeys;
    bool m_Click = false;
    Walnut::InputQueue m_Queue;
};

} // namespace TestRig
