// The window's measure of combing on the output: each output frame's comb (analysis/OutputComb.h)
// for the output clip of the last rebuild, the pass that measures on the output the frames no field
// measure serves, and what the timeline's store, the output cells and the review view read of it.
#pragma once

#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <vector>

#include "analysis/MetricsPass.h"
#include "analysis/OutputComb.h"
#include "vsabi/VapourSynth4.h"

// The members go in the reverse order of their declaration: the workers' jobs first (a future of
// std::async waits for it), then the pass (which waits for its requests), then the node they use.
struct OutputCombSession {
    struct NodeFree {
        const VSAPI* api;
        void operator()(VSNode* node) const { api->freeNode(node); }
    };
    using OwnedNode = std::unique_ptr<VSNode, NodeFree>;

    explicit OutputCombSession(const VSAPI& vsapi) : node(nullptr, NodeFree{&vsapi}) {}

    // The field clip whose measures it reads (the analysis session's), and the output clip whose
    // frames it follows; 0 before the first.
    uint64_t fieldClip = 0;
    uint64_t output = 0;
    // The analysis result its levels were taken with (AnalysisSession::resultVersion).
    uint64_t analysisVersion = 0;
    // The output frames of the decisions the output clip was built from, their cycles' recipes, the
    // values measured on the output (negative: not yet, or served by a field measure) and the combs.
    std::vector<Analysis::OutputFrame> frames;
    std::vector<Analysis::CycleRecipe> recipes;
    std::vector<double> measured;
    std::vector<Analysis::OutputComb> combs;
    bool combsDue = false; // the combs are to be made again from what changed
    // FrameComb over an IVTC filter of those decisions in the script's own format, and the pass over
    // it, while frames are left to measure.
    OwnedNode node;
    std::unique_ptr<Analysis::MetricsPass> pass;
    // The generation of the timeline's store that holds the combed cycles, and the count last said.
    std::optional<uint64_t> publishedTo;
    std::optional<int> announcedCount;
    // The metrics cache written with the combs this session measured (its error, or empty).
    std::future<std::string> cacheWritten;
    // A long clip's combs are made on a worker thread from copies of what they are made of.
    std::future<std::vector<Analysis::OutputComb>> pending;
};
