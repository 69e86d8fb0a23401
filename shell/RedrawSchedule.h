// The frame loop's schedule: a frame only when something asks for one.
#pragma once

#include <atomic>

namespace Walnut {

// Whether the frame loop draws a frame now or sleeps until the window system has something for it.
//
// A frame is drawn only for a reason: an event (input, the window exposed, resized, focused), a
// request from any thread (a result arrived) or from the UI itself (work left for the next frame),
// or input still going on (queued input, a held key that the library repeats, a drag, a text field's
// caret). After an event Dear ImGui needs a few frames to settle (hover, sizes of windows that
// appear), so each event is followed by kSettleFrames frames.
class RedrawSchedule {
public:
    static constexpr int kSettleFrames = 3;

    // An event from the window system was handled (on the UI thread).
    void EventHandled() { m_FramesOwed = kSettleFrames; }
    // Any thread: draw the next frame. Waking the loop is the caller's part (see Application).
    void Request() { m_Requested.store(true, std::memory_order_release); }

    // Whether a frame is due now; `inputGoingOn` keeps frames coming without events.
    bool FrameDue(bool inputGoingOn) const
    {
        return inputGoingOn || m_FramesOwed > 0 || m_Requested.load(std::memory_order_acquire);
    }
    // A frame starts: it takes one owed frame or the pending request (a request is for one frame and
    // its settling).
    void FrameStarted();

private:
    int m_FramesOwed = kSettleFrames; // the first frames draw the window at all
    std::atomic<bool> m_Requested{false};
};

} // namespace Walnut
