// Asynchronous frame requests: getFrameAsync for each frame, the frame checked on the core's thread
// that delivers it, and the result handed to the UI thread through one small locked queue. The frame
// itself travels with the result: the UI thread packs it straight into the memory the display reads
// (the GPU's mapped staging memory), so no picture is ever copied twice.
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

// Frees a frame through the API that made it, on whichever thread lets it go.
struct FrameRelease {
    const VSAPI* vsapi = nullptr;
    void operator()(const VSFrame* frame) const { vsapi->freeFrame(frame); }
};
using FrameRef = std::unique_ptr<const VSFrame, FrameRelease>;

// What a request checks the delivered frame against: 8-bit RGB of the clip's size; an output frame's
// freeze label is read along.
struct ClipShape {
    int width = 0;
    int height = 0;
    bool readFreezeLabel = false;
};

// The outcome of one request: a frame of its clip's shape, ready to pack, or the reason there is none.
struct FrameResult {
    FrameKey key;
    FrameRef frame;          // null on failure
    std::string freezeLabel; // of an output frame
    std::string error;       // the text to write when frame is null
};

// The delivered frame checked against its clip's shape; the result owns the frame. A frame that breaks
// the clip's promise (another format or size) would be read past its planes, so it counts as a failed
// request.
FrameResult CheckFrame(const VSAPI& vsapi, const FrameKey& key, const ClipShape& shape, const VSFrame* frame);
// The frame of a result that passed CheckFrame, packed into width × height RGBA pixels (rows without
// padding) at rgba.
void PackFrame(const VSAPI& vsapi, const VSFrame* frame, uint8_t* rgba);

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
