// The window's side of cadence analysis: the pass over the script's field clip, its cache, and the
// analysis the views draw from (workspace/CadenceAnalysis.cpp).
#pragma once

#include <cstddef>
#include <future>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Cadence.h"
#include "analysis/MetricsCache.h"
#include "analysis/MetricsPass.h"
#include "vsabi/VapourSynth4.h"

struct AnalysisSession {
    AnalysisSession(const VSAPI& vsapi) : api(vsapi) {}
    ~AnalysisSession()
    {
        if (pending.valid())
            pending.wait(); // it reads nothing of the session's, but its result has nowhere to go
        pass.reset();       // waits for its requests, which use the nodes
        if (metrics)
            api.freeNode(metrics);
        if (fields)
            api.freeNode(fields);
    }
    AnalysisSession(const AnalysisSession&) = delete;
    AnalysisSession& operator=(const AnalysisSession&) = delete;

    const VSAPI& api;
    VSScript* script = nullptr; // the script the fields came from; another one ends the session
    VSNode* fields = nullptr;   // the script's clip split into fields, in its own format
    VSNode* metrics = nullptr;
    Analysis::CacheKey key;
    std::string cachePath;
    int fieldCount = 0;
    std::unique_ptr<Analysis::MetricsPass> pass;
    std::vector<Analysis::FieldMeasure> measures;
    Analysis::ClipAnalysis result;
    // The document state the result was made for: the edit history's step count and next undo step.
    std::size_t analysedSteps = static_cast<std::size_t>(-1);
    const void* analysedUndo = nullptr;
    bool resultStale = true;
    // A long clip's analysis is made on a worker thread (with the cache written first, after a pass),
    // from the session's measures, which change only once it is done, and a copy of the document's
    // decisions, for the document state it names; the frames go on meanwhile.
    struct Made {
        Analysis::ClipAnalysis result;
        std::string cacheError; // why the cache was not written; empty when it was, or was not due
    };
    std::future<Made> pending;
    bool cacheDue = false; // a pass ended: its measures go into the cache before the next analysis
    std::size_t pendingSteps = 0;
    const void* pendingUndo = nullptr;
    bool announce = false; // a pass just ended: say what it found once the result is made
    // Whether the timeline's store holds this result, and a suspect cycle that shows it still does.
    bool published = false;
    int64_t publishedProbe = -1;
};
