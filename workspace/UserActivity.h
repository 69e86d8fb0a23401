// When the user last pressed a key or used the pointer, for the work that yields to the user (the
// analysis pass in the window).
#pragma once

#include <chrono>

#include <imgui.h>

class UserActivity {
public:
    using Clock = std::chrono::steady_clock;

    // Once a frame: a key or a mouse button down, a pointer move or a wheel turn in this frame is use.
    void Notice(const ImGuiIO& io, Clock::time_point now);
    // Since the last use; very long when there was none.
    std::chrono::milliseconds SinceLastInput(Clock::time_point now) const;

private:
    Clock::time_point m_LastInput = Clock::time_point::min();
};
