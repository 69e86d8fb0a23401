// Test hooks of the project's own core (only in programs linked with fieldloom_minicore).
//
//   MiniCoreTesting::Live()           live objects: maps made by createMap or returned by invoke (frame
//                                     property maps belong to their frames), nodes, frames, cores,
//                                     scripts, functions, and plane memory blocks (frames copied from one
//                                     another share them until one is written; a shared one counts once).
//                                     A test that ends with everything released sees all zero
//                                     (Live().AllZero()). Counted once every getFrameAsync request has
//                                     delivered its frame and let go of its node.
//   MiniCoreTesting::DoubleReleases() how many times an object that was no longer alive was released
//                                     (freeMap, freeNode, freeFrame, freeFunction, freeScript, freeCore);
//                                     such a release is reported on the standard error stream and
//                                     otherwise ignored. Counted since the program started.
//   MiniCoreTesting::FrameRequests(node)
//                                     how many frames have been asked of this node so far, by getFrame,
//                                     getFrameAsync or by the filters that depend on it (requestFrameFilter).
//                                     The core caches nothing, so each request runs the node's filter.
//   MiniCoreTesting::OutputFrameRequests(script, index)
//                                     the same for the script's output node at index (0 when none).
//   MiniCoreTesting::GetFrameCalls()  calls of getFrame and getFrameAsync made by the program (not by
//                                     filters), since it started.
#pragma once

#include <cstdint>

struct VSNode;
struct VSScript;

namespace MiniCoreTesting {

struct LiveObjects {
    int maps = 0;
    int nodes = 0;
    int frames = 0;
    int cores = 0;
    int scripts = 0;
    int functions = 0;
    int planes = 0;

    bool AllZero() const
    {
        return maps == 0 && nodes == 0 && frames == 0 && cores == 0 && scripts == 0 && functions == 0 && planes == 0;
    }
};

LiveObjects Live();
int DoubleReleases();
int64_t FrameRequests(const VSNode* node);
int64_t OutputFrameRequests(const VSScript* script, int index);
int64_t GetFrameCalls();

} // namespace MiniCoreTesting
