// Recording the user's last input, and how long ago it was.
#include "workspace/UserActivity.h"


// Stamps the time of each frame with input, so a key or button held down keeps renewing it, and
// measures the idle time from that stamp.
void UserActivity::Notice(const ImGuiIO& io, Clock::time_point now)
{
    bool used = io.MouseDelta.x != 0.0f || io.MouseDelta.y != 0.0f || io.MouseWheel != 0.0f || io.MouseWheelH != 0.0f
        || ImGui::IsAnyMouseDown();
    for (const bool down : io.KeysDown)
        used = used || down;
    if (used)
        m_LastInput = now;
}

std::chrono::milliseconds UserActivity::SinceLastInput(Clock::time_point now) const
{
    // No input yet: subtracting the minimum time point would overflow.
    if (m_LastInput == Clock::time_point::min())
        return std::chrono::milliseconds::max();
    return std::chrono::duration_cast<std::chrono::milliseconds>(now - m_LastInput);
}
