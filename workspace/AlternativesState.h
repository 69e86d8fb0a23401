// The workspace's state of the alternatives row under the output strip: whether it is shown, and the
// pictures of its rows. Each row's pictures are the first frames of a small clip of their own: the
// cycle's and the next cycle's fields through the IVTC filter under the row's decisions
// (Analysis::WindowPlanInput). That is the filter's own output, so a row shows exactly what taking it
// gives; twenty fields cost the core a cycle's worth of work, where a second whole-clip output would
// plan every frame of the film again for each row, and weaving the cached field pictures on this side
// would show neither the filter's chroma nor its frames without a match. The clips' frames are asked
// for asynchronously through a fetcher of their own, so the UI thread never waits for them and the
// output strip's requests keep their order.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <list>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include <imgui.h>

#include "project/Schema.h"
#include "shell/Walnut/Image.h"
#include "shell/Walnut/PixelStaging.h"
#include "video/FrameFetcher.h"
#include "vsabi/VapourSynth4.h"

// The pictures of one row's clip, known by what it was made from: the planner input's bytes and the
// field clip's generation. A row shows them only while its own input is the same, so a row is never
// drawn with the pictures of other decisions.
struct AlternativeClip {
    std::string madeFrom;
    uint64_t generation = 0; // the key its frames are requested under
    VSNode* node = nullptr;  // null when the clip could not be made (the reason was written)
    int frameCount = 0;
    std::array<std::shared_ptr<Walnut::Image>, Schema::kVideoFramesPerCycle> pictures;
    std::array<std::string, Schema::kVideoFramesPerCycle> freezeLabels;
    bool requested = false;
    std::string error; // why a frame of it could not be made
};

struct AlternativesState {
    // A picture that arrives wakes the shell's frame loop while wakeShell holds.
    AlternativesState(const VSAPI& vsapi, const std::atomic<bool>& wakeShell);
    // The fetcher first, which waits for the requests in flight, then the clips' nodes.
    ~AlternativesState();
    AlternativesState(const AlternativesState&) = delete;
    AlternativesState& operator=(const AlternativesState&) = delete;

    // The clip made from this input, most recently used first; null when there is none yet.
    AlternativeClip* Find(const std::string& madeFrom);
    // Keeps the clip, dropping the least recently used beyond kKeptClips.
    AlternativeClip& Keep(AlternativeClip clip);

    // The suggestion and the runner-up.
    static constexpr int kRows = 2;
    // The lines of text the rows add under the strip: their title (each row's words are beside its
    // cells).
    static constexpr int kTextLines = 1;

    const VSAPI& api;
    bool shown = false;
    // The rows of the last two cycles are kept, so that stepping back shows them at once; each clip's
    // pictures take as much memory as a cycle's output frames.
    static constexpr std::size_t kKeptClips = 2 * kRows;
    std::list<AlternativeClip> clips;
    uint64_t nextGeneration = 1;
    // What the rows drawn in this frame are made from, row by row.
    std::vector<std::string> rowInputs;
    // Where each row was drawn in the last frame (its heading, cells and captions), for the pointer.
    std::vector<std::pair<ImVec2, ImVec2>> rowBounds;
    std::shared_ptr<Walnut::PixelStaging> staging;
    std::unique_ptr<Video::FrameFetcher> fetcher;
};
