// Asynchronous frame requests: getFrameAsync for each frame, the frame packed for display on the
// core's thread that delivers it, and the result handed to the UI thread through one small locked
// queue.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "video/FrameRequests.h"
#include "vsabi/VapourSynth4.h"

namespace Video {

// The outcome of one request: the picture, or the reason there is none.
struct FrameResult {
    FrameKey key;
    std::shared_ptr<const Picture> picture; // null on failure
    std::string error;                       // the text to write when picture is null
};

// What a request checks the delivered frame against: 8-bit RGB of the clip's size; an output frame's
// freeze label is read along.
struct ClipShape {
    int width = 0;
    int height = 0;
    bool readFreezeLabel = false;
};

// The frame checked against its clip's shape (8-bit RGB of its size) and packed for display, or the
// reason it cannot be shown. Runs on the core's thread that delivers the frame.
FrameResult PackFrame(const VSAPI& vsapi, const FrameKey& key, const ClipShape& shape, const VSFrame* frame);

class FrameFetcher {
public:
    // onArrival runs on the core's thread after each result is queued (to wake the UI thread); it must
    // be safe to call from any thread.
    FrameFetcher(const VSAPI& vsapi, std::function<void()> onArrival);
    // Waits until every callback has returned, then releases what the requests held: no callback ever
    // runs into a fetcher that is gone, and no node is freed while the core still works on it.
    ~FrameFetcher();
    FrameFetcher(const FrameFetcher&) = delete;
    FrameFetcher& operator=(const FrameFetcher&) = delete;

    // Requests frame key.frame of node. The request holds its own reference to the node until its
    // result has been taken, so the caller may free the node at any time.
    void Request(const FrameKey& key, VSNode* node, const ClipShape& shape);
    // The results that have arrived since the last call, in arrival order (UI thread).
    std::vector<FrameResult> TakeArrived();
    // Requested and not yet taken.
    const std::set<FrameKey>& InFlight() const { return m_InFlight; }
    // Blocks until a result is waiting to be taken or nothing is in flight (benchmarks and tests).
    void WaitForArrival();

    struct Shared;
    struct Pending;

private:
    const VSAPI& m_VSAPI;
    std::shared_ptr<Shared> m_Shared;
    std::set<FrameKey> m_InFlight;
};

} // namespace Video
