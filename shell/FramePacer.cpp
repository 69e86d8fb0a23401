// Sleeping out what is left of a frame period where presentation does not wait for the display.
#include "shell/FramePacer.h"

#include <thread>

namespace Walnut {

FramePacer::FramePacer(double framesPerSecond)
    : m_Period(std::chrono::duration_cast<std::chrono::steady_clock::duration>(
          std::chrono::duration<double>(1.0 / framesPerSecond))),
      m_NextFrame(std::chrono::steady_clock::now() + m_Period)
{
}

void FramePacer::WaitForNextFrame()
{
    const auto now = std::chrono::steady_clock::now();
    if (now < m_NextFrame) {
        std::this_thread::sleep_until(m_NextFrame);
        m_NextFrame += m_Period;
    } else {
        // A slow frame (a long fetch) is not made up for with a burst of short ones.
        m_NextFrame = now + m_Period;
    }
}

} // namespace Walnut
