// Deferred release of GPU objects, tied to the frames in flight.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

namespace Walnut {

// Holds back the release of GPU objects until no frame in flight can still use them.
//
// An object let go while a frame is being built may already be in that frame's draw data, and the
// frames submitted before it may still be running. So a release joins the next frame that is
// submitted and runs when that frame slot's fence has been waited for again; the fences are waited
// in submission order, so by then every earlier frame has finished as well.
class ReleaseQueue {
public:
    explicit ReleaseQueue(uint32_t frameSlots);

    // The object is no longer used from now on; `release` frees it once the GPU is done with it.
    void Defer(std::function<void()> release);
    // The frame in `slot` was submitted: everything deferred so far waits for it.
    void FrameSubmitted(uint32_t slot);
    // The frame last submitted in `slot` has finished: its releases run.
    void FrameCompleted(uint32_t slot);
    // The GPU is idle: every held-back release runs.
    void ReleaseAll();

private:
    static void Run(std::vector<std::function<void()>>& releases);

    std::vector<std::function<void()>> m_Unsubmitted;
    std::vector<std::vector<std::function<void()>>> m_BySlot;
};

} // namespace Walnut
