// The workspace's state of its asynchronous frame requests: which generation each clip's node is,
// the decoded frames kept as textures, the way the user is going (which the prefetch follows), the
// cycles the view waits for and whose arrivals wake the frame loop, and the memory the core's threads
// pack arriving frames into. One member of the workspace, so that the layer's other state stays as it
// is; the frame fetch (video/pipeline/FrameFetch.cpp) is what reads and writes it.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/Walnut/Image.h"
#include "video/FrameRequests.h"

// A decoded frame as the window keeps it: its texture, and an output frame's freeze label and the
// fields it weaves.
struct DisplayedFrame {
    std::shared_ptr<Walnut::Image> image;
    std::string freezeLabel;
    std::vector<int64_t> fields;

    size_t Bytes() const { return size_t{image->Width()} * image->Height() * 4; }
};

struct FetchState {
    // The generation of each clip's node: a result of an older one is not shown.
    Video::Generations generations;
    // The decoded frames as textures: a slot shows one by pointing its image at it, so stepping onto
    // a prefetched cycle copies nothing.
    Video::PictureCache<DisplayedFrame> pictures{Video::kDefaultPictureBudget};
    // The direction of the last cycle change, which the prefetch follows.
    int travelDirection = 1;
    // Requests are in flight or still to be made for the active cycle or its prefetch window.
    bool framesPending = false;
    // The cycle the view waits for (Video::NextRequests) and the cycles whose arrivals wake the frame
    // loop.
    std::optional<int32_t> awaitedCycle;
    Video::VisibleCycles visibleCycles;
    // The memory that frames are packed into on the core's threads as they arrive, one pool for each
    // clip's picture size (the frame fetch makes a new one when the size changes).
    std::shared_ptr<Walnut::PixelStaging> fieldStaging;
    std::shared_ptr<Walnut::PixelStaging> outputStaging;
    // From Attach to Detach, a result that arrives wakes the shell's frame loop.
    std::atomic<bool> wakeShell{false};
};
