// The analysis pass: every field of a clip requested from the Metrics filter on a VapourSynth core,
// with a bounded number of requests in flight. The caller drives it from its own loop with Pump,
// which issues requests until the limit is reached or its time is up and returns: the window's frame
// loop pumps it once a frame, the command-line tool in a loop that waits for results. Requests are
// made on the caller's thread, which is the one a core expects them from; a core may also make a
// frame before getFrameAsync returns. The results arrive on whatever thread the core calls back on.
// A pass can be cancelled, and started again with the measures it has, to go on where it stopped.
// This is the only part of the analysis that touches VapourSynth.
#pragma once

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "analysis/Cadence.h"
#include "vsabi/VapourSynth4.h"

namespace Analysis {

// The measures a Metrics frame carries; unmeasured when the properties are missing or damaged, but
// for the local difference, which is none where a filter does not set it.
FieldMeasure ReadMeasure(const VSAPI& vsapi, const VSFrame* frame);
// A FrameComb frame's comb, as combNext (the weave of its own two fields); unmeasured when it is
// missing or damaged.
FieldMeasure ReadFrameComb(const VSAPI& vsapi, const VSFrame* frame);

struct PassProgress {
    int measured = 0; // fields with measures, those known before the pass included
    int total = 0;
    double fieldsPerSecond = 0; // of this pass
    double secondsLeft = 0;
    bool running = false;
    std::string error; // the core's message for the request that failed; the pass stopped there
};

// The measures a frame of the pass's node carries; unmeasured when it carries none.
using MeasureReader = FieldMeasure (*)(const VSAPI& vsapi, const VSFrame* frame);

class MetricsPass {
public:
    // metrics: the Metrics filter's node over the field clip (the pass keeps its own reference), or
    // another measuring node whose frames read gives measures of (FrameComb's, ReadFrameComb).
    // known: the measures there are already, one per frame (a shorter list is extended); the pass
    // requests the others. onChange is called from the core's threads after every frame; it must not
    // block.
    MetricsPass(const VSAPI& vsapi, VSNode* metrics, std::vector<FieldMeasure> known, int requestsInFlight,
                std::function<void()> onChange = {}, MeasureReader read = ReadMeasure);
    ~MetricsPass(); // cancels and waits for the requests in flight to return
    MetricsPass(const MetricsPass&) = delete;
    MetricsPass& operator=(const MetricsPass&) = delete;

    // Starts (or resumes) the pass over the fields without measures, in order; requests are made by
    // Pump.
    void Start();
    // Issues requests while fewer than the limit are in flight, until the deadline; returns whether
    // the pass is still running (requests left, or in flight).
    bool Pump(std::chrono::steady_clock::time_point deadline);
    // Waits until a request returns, or the timeout passes.
    void WaitForResult(std::chrono::milliseconds timeout);
    // Stops requesting; returns at once (requests in flight return on their own).
    void Cancel();
    // From now on Pump keeps at most this many requests in flight; those already in flight above it
    // return on their own. With none, Pump asks for nothing until the limit is raised again.
    void SetRequestLimit(int requestsInFlight);

    PassProgress Progress() const;
    std::vector<FieldMeasure> Measures() const;
    // Once the pass has ended (Pump returned false): its measures, moved out rather than copied (a
    // three-hour clip's are some 20 MB); the pass holds none afterwards. A running pass gives a copy.
    std::vector<FieldMeasure> TakeMeasures();

private:
    static void VS_CC FrameDone(void* userData, const VSFrame* frame, int n, VSNode* node, const char* errorMsg);
    bool IsRunning() const; // with m_Mutex held

    const VSAPI& m_VSAPI;
    VSNode* m_Node;
    const MeasureReader m_Read;
    int m_Limit; // guarded by m_Mutex
    const std::function<void()> m_OnChange;

    mutable std::mutex m_Mutex;
    std::condition_variable m_Changed;
    std::vector<FieldMeasure> m_Measures;
    int m_Measured = 0;
    int m_MeasuredThisPass = 0;
    int m_InFlight = 0;
    int m_NextField = 0; // the next field to consider requesting
    bool m_Started = false;
    bool m_Stop = false;
    std::string m_Error;
    std::chrono::steady_clock::time_point m_StartTime;
};

// fieldloom.Metrics over the field clip, found by the plugin's identifier on the core; null with the
// reason in error when the plugin is not loaded or refuses the clip. The field clip's reference is
// the caller's.
VSNode* CreateMetricsNode(const VSAPI& vsapi, VSCore* core, VSNode* fieldClip, std::string& error);
// fieldloom.FrameComb over a clip of whole frames (the IVTC filter's output), alike.
VSNode* CreateFrameCombNode(const VSAPI& vsapi, VSCore* core, VSNode* frameClip, std::string& error);

// The core's worker threads: the number of requests a pass keeps in flight.
int CoreThreads(const VSAPI& vsapi, VSCore* core);

} // namespace Analysis
