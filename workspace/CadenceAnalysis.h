// The window's cadence analysis session: the pass over the script's field clip, its cache, the
// analysis the views draw from, and the stage it is in.
#pragma once

#include <cstddef>
#include <cstdint>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "analysis/Cadence.h"
#include "analysis/MetricsCache.h"
#include "analysis/MetricsPass.h"
#include "vsabi/VapourSynth4.h"
#include "workspace/AnalysisStateMachine.h"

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
    // The generation of the workspace's field clip the session was opened for; a load or a rebuild
    // of the field clip makes a new one, which ends the session.
    uint64_t clip = 0;
    VSNode* fields = nullptr; // the script's clip split into fields, in its own format
    VSNode* metrics = nullptr;
    Analysis::CacheKey key;
    std::string cachePath;
    int fieldCount = 0;
    AnalysisStateMachine state;
    std::unique_ptr<Analysis::MetricsPass> pass; // while Measuring
    std::vector<Analysis::FieldMeasure> measures;
    // The combs of output frames measured on the output that the cache holds, which the measure of
    // the output reads and adds to (workspace/OutputCombing.cpp) and every write of the cache keeps.
    Analysis::OutputCombCache outputCombs;
    Analysis::ClipAnalysis result;
    // Counts the results taken, so that what reads the result sees a new one.
    uint64_t resultVersion = 0;
    // A complete pass's result is announced once it is in the timeline's store, counted from there.
    bool announce = false;
    // A long clip's analysis is made on a worker thread (with the cache written first, after a pass),
    // from the session's measures, which change only once it is done, and a copy of the document's
    // decisions; the frames go on meanwhile.
    struct Made {
        Analysis::ClipAnalysis result;
        std::string cacheError; // why the cache was not written; empty when it was, or was not due
    };
    std::future<Made> pending;
    // The generation of the timeline's store that holds the ready result's suspects and heat.
    std::optional<uint64_t> publishedTo;
};
