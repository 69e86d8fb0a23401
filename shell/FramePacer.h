// The frame loop's pace where presentation does not keep it.
#pragma once

#include <chrono>

namespace Walnut {

// Keeps the frame loop at about the display's refresh rate where presentation does not (a virtual X
// server presents at once even with FIFO, and a minimised window presents nothing): each call sleeps
// out what is left of the frame period since the previous one. Where FIFO presentation already
// blocks until the next refresh, the period has passed by then and nothing more is waited.
class FramePacer {
public:
    explicit FramePacer(double framesPerSecond);
    void WaitForNextFrame();

private:
    std::chrono::steady_clock::duration m_Period;
    std::chrono::steady_clock::time_point m_NextFrame;
};

} // namespace Walnut
