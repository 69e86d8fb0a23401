// The review view's state: whether it is open, the output frame it is on and the picture shown of
// it, the way the user is going (which the prefetch follows), the play clock, and the counts of
// frames shown and dropped while playing. One member of the workspace.
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>

#include "navigation/OutputReview.h"
#include "project/Ranges.h"
#include "video/FrameRequests.h"
#include "vsabi/VapourSynth4.h"
#include "workspace/FetchState.h"

// The clip the review view shows, as the workspace has it now: its node (null while there is none),
// the key its frames are cached under, its frames and how they fall on the cycles.
struct ReviewedClip {
    VSNode* node = nullptr;
    Video::Clip clip = Video::Clip::Output;
    uint64_t generation = 0;
    int32_t width = 0;
    int32_t height = 0;
    Navigation::OutputTimeline timeline;
    // The document changed since the clip was asked for: its frames are not the current decisions.
    bool outOfDate = false;

    bool IsThere() const { return node != nullptr && generation != 0 && timeline.frameCount > 0; }
    Video::FrameKey KeyOf(int frame) const { return {generation, clip, frame}; }
};

inline int64_t SteadyNanoseconds()
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

struct ReviewState {
    bool open = false;
    // The frame the view is on: while stepping the one asked for, while playing the one shown.
    int32_t frame = 0;
    // +1 or -1: the last step's way, and forward while playing.
    int direction = 1;
    std::optional<Navigation::PlayStart> playing;
    // The picture on screen and its key; kept while shown, whatever the cache lets go meanwhile.
    std::shared_ptr<const DisplayedFrame> picture;
    Video::FrameKey pictureKey{};
    // While playing, since it started: frames put on screen, and frames the clock passed unshown.
    uint64_t framesShown = 0;
    uint64_t framesDropped = 0;
    // The clock playing follows; tests and benchmarks set their own.
    std::function<int64_t()> now = SteadyNanoseconds;
};
