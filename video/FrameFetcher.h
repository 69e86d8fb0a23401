// Asynchronous frame requests: getFrameAsync for each frame, the frame checked and packed on the core's
// thread that delivers it, and the result handed to the UI thread through one small locked queue. The
// frame is packed straight into memory the display hands out (a texture, or the GPU's mapped staging
// memory), so no picture is ever copied twice, and packing runs beside the core's work instead of
// after it on the UI thread.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "video/FrameRequests.h"
#include "vsabi/VapourSynth4.h"

namespace Video {

// The label of an output frame the filter built from its one field, where a frozen frame's label
// names the frame it shows.
constexpr const char* kOneFieldLabel = "1 field";


// Frees a frame through the API that made it, on whichever thread lets it go.
struct FrameRelease {
    const VSAPI* vsapi = nullptr;
    void operator()(const VSFrame* frame) const { vsapi->freeFrame(frame); }
};
using FrameRef = std::unique_ptr<const VSFrame, FrameRelease>;

// What a request checks the delivered frame against: 8-bit RGB of the clip's size; an output frame's
// freeze label and the fields it weaves are read along.
struct ClipShape {
    int width = 0;
    int height = 0;
    bool readOutputProperties = false;
};

// Memory for one picture, handed out by the display, that a delivered frame is packed into: RGBA rows
// RowPitch() bytes apart.
class PictureMemory {
public:
    virtual ~PictureMemory() = default;
    virtual uint8_t* Pixels() = 0;
    virtual ptrdiff_t RowPitch() const = 0;
};

// Gives memory for one picture of the request's clip, on any thread; null when none is free at once
// (the frame then stays in its result, for the UI thread to pack).
using PictureMemorySource = std::function<std::unique_ptr<PictureMemory>()>;

// The outcome of one request: a frame of its clip's shape, packed or ready to pack, or the reason
// there is none.
struct FrameResult {
    FrameKey key;
    FrameRef frame;                         // the frame, when it is not packed yet
    std::unique_ptr<PictureMemory> picture; // the frame packed, when memory was free on its arrival
    std::string freezeLabel;                // of an output frame
    std::string error;                      // why there is neither frame nor picture
    std::vector<int64_t> fields;            // of an output frame: the fields it weaves, as the filter says

    bool Failed() const { return !frame && !picture; }
};

// The delivered frame checked against its clip's shape; the result owns the frame. A frame that breaks
// the clip's promise (another format or size) would be read past its planes, so it counts as a failed
// request.
FrameResult CheckFrame(const VSAPI& vsapi, const FrameKey& key, const ClipShape& shape, const VSFrame* frame);
// The frame of a result that passed CheckFrame, packed into width × height RGBA pixels at rgba, rows
// rowPitch bytes apart.
void PackFrame(const VSAPI& vsapi, const VSFrame* frame, uint8_t* rgba, ptrdiff_t rowPitch);
// Packs the result's frame into `memory`, which becomes its picture, and lets the frame go.
void PackResult(FrameResult& result, std::unique_ptr<PictureMemory> memory);

class FrameFetcher {
public:
    // onArrival runs on the core's thread after each result is queued (to wake the UI thread), with the
    // result's key and whether no other request is still on its way; it must be safe to call from any
    // thread.
    using ArrivalCallback = std::function<void(const FrameKey& key, bool lastInFlight)>;
    FrameFetcher(const VSAPI& vsapi, ArrivalCallback onArrival);
    // Waits until every callback has returned, then releases what the requests held: no callback ever
    // runs into a fetcher that is gone, and no node is freed while the core still works on it.
    ~FrameFetcher();
    FrameFetcher(const FrameFetcher&) = delete;
    FrameFetcher& operator=(const FrameFetcher&) = delete;

    // Requests frame key.frame of node. The request holds its own reference to the node until its
    // result has been taken, so the caller may free the node at any time. A frame that passes its
    // check is packed on arrival into memory from packInto, when that gives some.
    void Request(const FrameKey& key, VSNode* node, const ClipShape& shape, PictureMemorySource packInto = {});
    // The results that have arrived since the last call, in arrival order (UI thread).
    std::vector<FrameResult> TakeArrived();
    // Requested and not yet taken.
    const std::set<FrameKey>& InFlight() const { return m_InFlight; }
    // Blocks until a result is waiting to be taken or nothing is in flight (benchmarks and tests); the
    // second form at most until the deadline, and tells whether a result is waiting.
    void WaitForArrival();
    bool WaitForArrival(std::chrono::steady_clock::time_point deadline);

    struct Shared;
    struct Pending;

private:
    const VSAPI& m_VSAPI;
    std::shared_ptr<Shared> m_Shared;
    std::set<FrameKey> m_InFlight;
};

} // namespace Video
