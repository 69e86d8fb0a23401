// The analysis pass's requests to the Metrics filter, their callbacks on the core's threads, and
// the progress it reports.
#include "analysis/MetricsPass.h"

#include <algorithm>
#include <utility>

#include "project/Schema.h"

namespace Analysis {

// Asks a measuring node for the frames that have no measures yet, stores what comes back and
// reports progress; it also creates such nodes from the plugin and reads the measures off their
// frames. Start rewinds the pass, Pump then issues requests on the caller's thread, and FrameDone
// stores each answer and wakes WaitForResult and the destructor. m_Mutex guards the counters and
// flags that both sides change. m_InFlight counts the callbacks still to finish, and the
// destructor waits for it to reach zero.
MetricsPass::MetricsPass(const VSAPI& vsapi, VSNode* metrics, std::vector<FieldMeasure> known, int requestsInFlight,
                         std::function<void()> onChange, MeasureReader read)
    : m_VSAPI(vsapi),
      m_Node(vsapi.addNodeRef(metrics)),
      m_Read(read),
      m_Limit(std::max(1, requestsInFlight)),
      m_OnChange(std::move(onChange)),
      m_Measures(std::move(known))
{
    // FrameDone writes by frame number, so the list must have one entry per frame: a short list
    // gains unmeasured entries and a longer one is cut.
    m_Measures.resize(static_cast<std::size_t>(vsapi.getVideoInfo(metrics)->numFrames));
    m_Measured = static_cast<int>(std::count_if(m_Measures.begin(), m_Measures.end(),
                                                [](const FieldMeasure& m) { return m.measured; }));
}

MetricsPass::~MetricsPass()
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    m_Stop = true;
    // FrameDone uses this object until it lowers m_InFlight, so nothing may be released earlier.
    // Destroying the pass from within onChange would wait forever, because that callback is still
    // counted.
    m_Changed.wait(lock, [this] { return m_InFlight == 0; });
    lock.unlock();
    m_VSAPI.freeNode(m_Node);
}

void MetricsPass::Start()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // Requests in flight count as running even after Cancel, so a call made before they have
    // returned changes nothing and leaves m_Stop set.
    if (IsRunning())
        return;
    m_Started = true;
    m_Stop = false;
    m_Error.clear();
    // Going back to the first field is cheap, as Pump skips measured ones, and it gives a field
    // that failed earlier another try.
    m_NextField = 0;
    m_MeasuredThisPass = 0;
    m_StartTime = std::chrono::steady_clock::now();
}

bool MetricsPass::IsRunning() const
{
    const bool requestsLeft = !m_Stop && m_NextField < static_cast<int>(m_Measures.size());
    return m_Started && (requestsLeft || m_InFlight > 0);
}

bool MetricsPass::Pump(std::chrono::steady_clock::time_point deadline)
{
    const int total = static_cast<int>(m_Measures.size());
    std::unique_lock<std::mutex> lock(m_Mutex);
    while (m_Started && !m_Stop && m_InFlight < m_Limit && std::chrono::steady_clock::now() < deadline) {
        // Skipping known fields here also lets IsRunning turn false when only measured fields are
        // left. It happens only before the deadline, so a call whose time is already up can still
        // report a running pass.
        while (m_NextField < total && m_Measures[static_cast<std::size_t>(m_NextField)].measured)
            ++m_NextField;
        if (m_NextField >= total)
            break;
        const int field = m_NextField++;
        // Counted before the request is made, since its callback may lower the count before
        // getFrameAsync returns. The mutex is released for the call because FrameDone locks it,
        // perhaps on this same thread.
        ++m_InFlight;
        lock.unlock();
        // A core may call back before this returns, on this thread or on one of its own.
        m_VSAPI.getFrameAsync(field, m_Node, &MetricsPass::FrameDone, this);
        lock.lock();
    }
    return IsRunning();
}

void MetricsPass::SetRequestLimit(int requestsInFlight)
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    // Zero is allowed here, unlike in the constructor. The pass then pauses but still counts as
    // running while fields are left.
    m_Limit = std::max(0, requestsInFlight);
}

void MetricsPass::WaitForResult(std::chrono::milliseconds timeout)
{
    std::unique_lock<std::mutex> lock(m_Mutex);
    // Only measures stored after this point end the wait. An error already recorded, or a pass
    // that is not running, ends it at once.
    const int before = m_Measured;
    m_Changed.wait_for(lock, timeout, [&] { return m_Measured != before || !m_Error.empty() || !IsRunning(); });
}

void MetricsPass::Cancel()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    m_Stop = true;
}

void VS_CC MetricsPass::FrameDone(void* userData, const VSFrame* frame, int n, VSNode*, const char* errorMsg)
{
    auto& pass = *static_cast<MetricsPass*>(userData);
    // The reader runs before the mutex is taken, so callbacks on several threads can read their
    // frames side by side.
    const FieldMeasure measure = frame ? pass.m_Read(pass.m_VSAPI, frame) : FieldMeasure{};
    if (frame)
        pass.m_VSAPI.freeFrame(frame);
    {
        const std::lock_guard<std::mutex> lock(pass.m_Mutex);
        // A good result is kept even when it arrives after Cancel or a failure. Of several
        // failures only the first gives its message.
        if (measure.measured) {
            pass.m_Measures[static_cast<std::size_t>(n)] = measure;
            ++pass.m_Measured;
            ++pass.m_MeasuredThisPass;
        } else if (pass.m_Error.empty()) {
            pass.m_Error = frame ? "frame " + std::to_string(n) + " carries no valid measures"
                                 : std::string(errorMsg ? errorMsg : "the request failed");
            pass.m_Stop = true;
        }
    }
    // Called without the mutex, so the callback may ask for Progress, which locks it.
    if (pass.m_OnChange)
        pass.m_OnChange();
    // The last touch of the pass: once the count is down, its destructor may go ahead.
    const std::lock_guard<std::mutex> lock(pass.m_Mutex);
    --pass.m_InFlight;
    pass.m_Changed.notify_all();
}

PassProgress MetricsPass::Progress() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    PassProgress progress;
    progress.measured = m_Measured;
    progress.total = static_cast<int>(m_Measures.size());
    progress.running = IsRunning();
    progress.error = m_Error;
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - m_StartTime).count();
    // No result yet means no rate, which also avoids dividing by zero. With 300 fields measured in
    // 2 seconds and 700 of 1000 known, the rate is 150 a second and 2 seconds are left.
    if (seconds > 0 && m_MeasuredThisPass > 0) {
        progress.fieldsPerSecond = m_MeasuredThisPass / seconds;
        progress.secondsLeft = (progress.total - progress.measured) / progress.fieldsPerSecond;
    }
    return progress;
}

std::vector<FieldMeasure> MetricsPass::Measures() const
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    return m_Measures;
}

std::vector<FieldMeasure> MetricsPass::TakeMeasures()
{
    const std::lock_guard<std::mutex> lock(m_Mutex);
    if (IsRunning())
        return m_Measures; // a request in flight still writes into them
    // Progress takes its total from this list, so it reports a total of 0 after the move.
    return std::move(m_Measures);
}

FieldMeasure ReadMeasure(const VSAPI& vsapi, const VSFrame* frame)
{
    const VSMap* props = vsapi.getFramePropertiesRO(frame);
    int combError = peSuccess;
    int diffError = peSuccess;
    const double* comb = vsapi.mapGetFloatArray(props, Schema::kCombProperty, &combError);
    const int combCount = combError == peSuccess ? vsapi.mapNumElements(props, Schema::kCombProperty) : 0;
    const double diff = vsapi.mapGetFloat(props, Schema::kDiffProperty, 0, &diffError);
    // The array is read further down only after its length is known to be exactly two.
    if (combError != peSuccess || combCount != 2 || diffError != peSuccess)
        return {};
    FieldMeasure measure{comb[0], comb[1], diff, true};
    // A filter that does not measure the local difference leaves it as none.
    int localError = peSuccess;
    const double localDiff = vsapi.mapGetFloat(props, Schema::kLocalDiffProperty, 0, &localError);
    measure.localDiff = localError == peSuccess ? localDiff : Schema::kNoMetric;
    // FrameDone treats an unmeasured result as a failure, so values refused here stop the pass.
    measure.measured = HasValidValues(measure);
    return measure;
}

FieldMeasure ReadFrameComb(const VSAPI& vsapi, const VSFrame* frame)
{
    int error = peSuccess;
    const double comb = vsapi.mapGetFloat(vsapi.getFramePropertiesRO(frame), Schema::kFrameCombProperty, 0, &error);
    if (error != peSuccess)
        return {};
    FieldMeasure measure{Schema::kNoMetric, comb, Schema::kNoMetric, true};
    // The unused slots hold kNoMetric, so the comb needs a test of its own; it refuses negative
    // values and NaN.
    measure.measured = comb >= 0 && HasValidValues(measure);
    return measure;
}

namespace {

// One of the plugin's measuring filters over clip, as CreateMetricsNode says.
VSNode* CreatePluginNode(const VSAPI& vsapi, VSCore* core, const char* function, VSNode* clip, std::string& error)
{
    VSPlugin* plugin = vsapi.getPluginByID(Schema::kPluginIdentifier, core);
    if (!plugin) {
        error = std::string("the Fieldloom plugin (") + Schema::kPluginIdentifier
            + ") is not loaded; install it where VapourSynth loads plugins";
        return nullptr;
    }
    VSMap* args = vsapi.createMap();
    vsapi.mapSetNode(args, "clip", clip, maReplace);
    VSMap* result = vsapi.invoke(plugin, function, args);
    vsapi.freeMap(args);
    VSNode* node = nullptr;
    if (const char* message = vsapi.mapGetError(result)) {
        // The message belongs to result, so it is copied before that map is freed. The node is a
        // reference of its own, which the caller must free.
        error = message;
    } else {
        int readError = peSuccess;
        node = vsapi.mapGetNode(result, "clip", 0, &readError);
        if (readError != peSuccess)
            error = std::string(function) + " gave no clip";
    }
    vsapi.freeMap(result);
    return node;
}

} // namespace

VSNode* CreateMetricsNode(const VSAPI& vsapi, VSCore* core, VSNode* fieldClip, std::string& error)
{
    return CreatePluginNode(vsapi, core, Schema::kMetricsFunction, fieldClip, error);
}

VSNode* CreateFrameCombNode(const VSAPI& vsapi, VSCore* core, VSNode* frameClip, std::string& error)
{
    return CreatePluginNode(vsapi, core, Schema::kFrameCombFunction, frameClip, error);
}

int CoreThreads(const VSAPI& vsapi, VSCore* core)
{
    VSCoreInfo info{};
    vsapi.getCoreInfo(core, &info);
    return std::max(1, info.numThreads);
}

} // namespace Analysis
