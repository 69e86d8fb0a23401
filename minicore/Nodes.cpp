// Filter nodes and frame requests. A request runs the filter's getFrame with arInitial, produces the
// frames it asked for (recursively, on the same thread), then runs it again with arAllFramesReady, or
// with arError when one of them failed. getFrame does that on the caller's thread; getFrameAsync hands
// it to a small pool of worker threads and calls back from there. Nothing is cached, so every request
// reaches the filter.
#include <algorithm>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <functional>
#include <thread>

#include "minicore/CoreInternal.h"
#include "minicore/MiniCoreTesting.h"

namespace MiniCore {

namespace {

// Creates reference-counted filter nodes and turns each frame request into calls of a filter
// function. getFrame and getFrameAsync meet in MakeFrame, which keeps a VSFrameContext for one
// frame: requestFrameFilter adds requests to it, MakeFrame fills in their frames, getFrameFilter
// hands them out and setFilterError marks failure. ProduceFrame is MakeFrame plus the node's
// request count, and serves getFrame and nested requests. A node holds a reference to its core and
// a queued request holds its node, so neither goes away under a running filter.
std::atomic<int64_t> g_GetFrameCalls{0};

// The worker threads of getFrameAsync: one per hardware thread (at least two), started with the first
// request. The pool is never destroyed: a request still running at exit would otherwise race with the
// pool's own teardown, and the threads end with the process.
class RequestPool {
public:
    // Initialisation of a local static is thread-safe, so simultaneous first callers share one
    // pool and see it fully built.
    static RequestPool& Get()
    {
        static RequestPool* pool = new RequestPool;
        return *pool;
    }

    int ThreadCount() const { return static_cast<int>(m_Threads.size()); }

    void Submit(std::function<void()> job)
    {
        {
            // The job and its count change under one lock, so WaitIdle cannot see the queue and
            // the counter disagree. The worker is woken after the lock is released, so it need not
            // wait for it.
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Jobs.push_back(std::move(job));
            ++m_Unfinished;
        }
        m_Work.notify_one();
    }

    // Waits for running jobs as well as queued ones. A request submitted from a callback is
    // counted before the current job ends, so it is waited for too. Calling this from a job would
    // never return, because that job counts as unfinished.
    void WaitIdle()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Idle.wait(lock, [&] { return m_Unfinished == 0; });
    }

private:
    RequestPool()
    {
        // hardware_concurrency may return 0 when the number is unknown; 0 and 1 both become 2,
        // while 8 stays 8.
        const unsigned count = std::max(2u, std::thread::hardware_concurrency());
        // Workers start while this loop is still adding threads. They use the mutex, the queue and
        // the counter, which are ready before the constructor body runs, and do not touch
        // m_Threads.
        for (unsigned i = 0; i < count; ++i)
            m_Threads.emplace_back([this] { Work(); });
    }

    [[noreturn]] void Work()
    {
        for (;;) {
            std::function<void()> job;
            {
                std::unique_lock<std::mutex> lock(m_Mutex);
                // The predicate is tested under the lock before and after sleeping, so a job
                // queued before the wait is not missed and a spurious wake-up does no harm.
                m_Work.wait(lock, [&] { return !m_Jobs.empty(); });
                job = std::move(m_Jobs.front());
                m_Jobs.pop_front();
            }
            // Runs without the lock, so other workers can take jobs and this job can submit new
            // ones.
            job();
            std::lock_guard<std::mutex> lock(m_Mutex);
            // Counting down after the job has returned is what lets WaitIdle promise that
            // callbacks are finished.
            if (--m_Unfinished == 0)
                m_Idle.notify_all();
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Work;
    std::condition_variable m_Idle;
    std::deque<std::function<void()>> m_Jobs; // in the order of the requests
    int64_t m_Unfinished = 0;                 // queued or running
    std::vector<std::thread> m_Threads;
};

std::string InvalidFrameNumberText(int n, const VSNode* node)
{
    return "Invalid frame number " + std::to_string(n) + " requested, clip only has " +
           std::to_string(node->vi.numFrames) + " frames";
}

// What the real core would refuse as a filter's video info; empty when it is valid.
std::string CheckVideoInfo(const VSVideoInfo& vi)
{
    VSVideoFormat checked;
    const VSVideoFormat& f = vi.format;
    // An undefined colour family stands for a format that varies between frames, so the format and
    // subsampling checks are skipped for it.
    const bool variableFormat = f.colorFamily == cfUndefined;
    // Looking the format up from its five describing values and comparing the whole struct also
    // catches derived fields that do not fit, such as a wrong number of planes.
    if (!variableFormat && (!QueryVideoFormat(checked, f.colorFamily, f.sampleType, f.bitsPerSample, f.subSamplingW,
                                              f.subSamplingH) ||
                            std::memcmp(&checked, &f, sizeof f) != 0))
        return "an invalid format";
    // Width and height are either both zero, for a varying size, or both positive. 640x0 is
    // refused.
    if ((vi.width == 0) != (vi.height == 0) || vi.width < 0 || vi.height < 0)
        return "invalid dimensions " + std::to_string(vi.width) + "x" + std::to_string(vi.height);
    // With subSamplingW 1 the width has to be a multiple of 2: 640 passes, 641 does not.
    if (!variableFormat && vi.width > 0 &&
        (vi.width % (1 << f.subSamplingW) != 0 || vi.height % (1 << f.subSamplingH) != 0))
        return "dimensions that do not fit the subsampling of its format";
    // ClampToClip relies on this, since its last frame number is numFrames - 1.
    if (vi.numFrames <= 0)
        return "no frames";
    // 0/0 means an unknown or varying rate; a single zero, as in 0/1 or 25/0, is refused.
    if (vi.fpsNum < 0 || vi.fpsDen < 0 || (vi.fpsNum == 0) != (vi.fpsDen == 0))
        return "an invalid frame rate";
    return {};
}

// Invalid arguments end in Fatal, so the creators have no error path for them. The node takes over
// instanceData and passes it to free when the last reference goes.
VSNode* NewFilterNode(const char* name, const VSVideoInfo* vi, VSFilterGetFrame getFrame, VSFilterFree free,
                      int filterMode, const VSFilterDependency* dependencies, int numDeps, void* instanceData,
                      VSCore* core)
{
    if (!vi || !getFrame || !core)
        Fatal(std::string("createVideoFilter (") + (name ? name : "unnamed") + "): NULL video info, getFrame or core");
    const std::string problem = CheckVideoInfo(*vi);
    if (!problem.empty())
        Fatal(std::string("Filter ") + (name ? name : "unnamed") + " specified " + problem);
    if (filterMode < fmParallel || filterMode > fmFrameState)
        Fatal(std::string("Filter ") + (name ? name : "unnamed") + " specified an invalid filter mode");
    VSNode* node = new VSNode;
    node->name = name ? name : "";
    node->vi = *vi;
    node->getFrame = getFrame;
    node->free = free;
    node->filterMode = filterMode;
    // The array is copied, so the caller's may go away after the call. No references are taken
    // here to the nodes it names.
    if (dependencies)
        node->dependencies.assign(dependencies, dependencies + numDeps);
    node->instanceData = instanceData;
    node->core = core;
    // Paired with the ReleaseCore in ReleaseNode, so the core stays available to the filter as
    // long as the node exists.
    AddCoreRef(core);
    NoteCreated(ObjectKind::Node, node);
    return node;
}

// Node and frame number together identify a request, so the same number on two nodes makes two
// requests.
VSFrameContext::Request* FindRequest(VSFrameContext* context, VSNode* node, int n)
{
    for (VSFrameContext::Request& request : context->requests)
        if (request.node == node && request.n == n)
            return &request;
    return nullptr;
}

// Requests past the end give the last frame, as they do on the real core.
int ClampToClip(VSNode* node, int n)
{
    // In a clip of 100 frames, 100 and 250 both become 99. Negative numbers pass through and are
    // refused later by MakeFrame.
    return n >= node->vi.numFrames ? node->vi.numFrames - 1 : n;
}

void ReleaseRequestedFrames(VSFrameContext& context)
{
    for (VSFrameContext::Request& request : context.requests) {
        ReleaseFrame(request.frame);
        // With the pointer cleared, a later getFrameFilter ends in Fatal instead of handing out a
        // frame that was given back.
        request.frame = nullptr;
    }
}

const VSFrame* RunFilter(VSNode* node, int n, int activationReason, void** frameData, VSFrameContext& context)
{
    // fmParallel filters are entered by any number of threads at once; fmParallelRequests ones only
    // ask for frames in parallel; fmUnordered and fmFrameState ones are entered by one thread at a time.
    const bool serial = node->filterMode == fmUnordered || node->filterMode == fmFrameState ||
                        (node->filterMode == fmParallelRequests && activationReason != arInitial);
    if (!serial)
        return node->getFrame(n, activationReason, node->instanceData, frameData, &context, node->core, Api());
    // The lock covers a single call of the filter. MakeFrame produces the requested frames between
    // calls, so it is not held during that recursion.
    std::lock_guard<std::mutex> lock(node->serial);
    return node->getFrame(n, activationReason, node->instanceData, frameData, &context, node->core, Api());
}

void VS_CC createVideoFilter(VSMap* out, const char* name, const VSVideoInfo* vi, VSFilterGetFrame getFrame,
                             VSFilterFree free, int filterMode, const VSFilterDependency* dependencies, int numDeps,
                             void* instanceData, VSCore* core) noexcept
{
    VSNode* node = NewFilterNode(name, vi, getFrame, free, filterMode, dependencies, numDeps, instanceData, core);
    // The map takes over the node's reference, or releases it when the write fails. Appending lets
    // one filter return several nodes under "clip".
    Api()->mapConsumeNode(out, "clip", node, maAppend);
}

VSNode* VS_CC createVideoFilter2(const char* name, const VSVideoInfo* vi, VSFilterGetFrame getFrame,
                                 VSFilterFree free, int filterMode, const VSFilterDependency* dependencies,
                                 int numDeps, void* instanceData, VSCore* core) noexcept
{
    return NewFilterNode(name, vi, getFrame, free, filterMode, dependencies, numDeps, instanceData, core);
}

void VS_CC createAudioFilter(VSMap* out, const char* name, const VSAudioInfo*, VSFilterGetFrame, VSFilterFree free,
                             int, const VSFilterDependency*, int, void* instanceData, VSCore* core) noexcept
{
    // The caller has handed over instanceData and no node will exist to free it later, so it is
    // freed here before the error is set.
    if (free)
        free(instanceData, core, Api());
    Api()->mapSetError(out, (std::string(name ? name : "createAudioFilter") + ": this core has no audio").c_str());
}

VSNode* VS_CC createAudioFilter2(const char* name, const VSAudioInfo*, VSFilterGetFrame, VSFilterFree free, int,
                                 const VSFilterDependency*, int, void* instanceData, VSCore* core) noexcept
{
    if (free)
        free(instanceData, core, Api());
    // There is no output map to carry the error here, so it goes to the log and the caller gets
    // null.
    LogMessage(core, mtCritical, std::string(name ? name : "createAudioFilter2") + ": this core has no audio");
    return nullptr;
}

int VS_CC setLinearFilter(VSNode*) noexcept { return 0; }
void VS_CC setCacheMode(VSNode*, int) noexcept {}
void VS_CC setCacheOptions(VSNode*, int, int, int) noexcept {}

void VS_CC freeNode(VSNode* node) noexcept { ReleaseNode(node); }
VSNode* VS_CC addNodeRef(VSNode* node) noexcept { return AddNodeRef(node); }
// The audio creators make no node, so video is the one possible answer.
int VS_CC getNodeType(VSNode*) noexcept { return mtVideo; }
// Points into the node itself, so it is valid only as long as the caller holds a reference to the
// node.
const VSVideoInfo* VS_CC getVideoInfo(VSNode* node) noexcept { return &node->vi; }
const VSAudioInfo* VS_CC getAudioInfo(VSNode*) noexcept { return nullptr; }

const VSFrame* VS_CC getFrame(int n, VSNode* node, char* errorMsg, int bufSize) noexcept
{
    if (!node)
        Fatal("getFrame: NULL node");
    ++g_GetFrameCalls;
    // Emptied first, so after a success the buffer holds an empty string rather than old content.
    if (errorMsg && bufSize > 0)
        errorMsg[0] = '\0';
    std::string error;
    const VSFrame* frame = ProduceFrame(node, n, error);
    if (!frame && errorMsg && bufSize > 0) {
        // One byte is kept for the terminator: with bufSize 8, a text of 20 characters is cut to
        // 7. A bufSize of 1 leaves just the terminator.
        const size_t length = std::min(error.size(), static_cast<size_t>(bufSize - 1));
        std::memcpy(errorMsg, error.data(), length);
        errorMsg[length] = '\0';
    }
    return frame;
}

void VS_CC getFrameAsync(int n, VSNode* node, VSFrameDoneCallback callback, void* userData) noexcept
{
    if (!node || !callback)
        Fatal("getFrameAsync: NULL node or callback");
    ++g_GetFrameCalls;
    // Counted now, so that the request shows at once; the worker makes the frame uncounted.
    ++node->frameRequests;
    // The request holds the node (and through it the core) until its callback has returned, so the
    // caller may free its own reference at any time.
    AddNodeRef(node);
    // The values are captured by copy because getFrameAsync may return before the job starts.
    RequestPool::Get().Submit([n, node, callback, userData] {
        std::string error;
        const VSFrame* frame = MakeFrame(node, n, error);
        // The frame's reference passes to the callback, which has to free it. The error text lives
        // in this job and ends with it, so a callback that needs it later has to copy it.
        callback(userData, frame, n, node, frame ? nullptr : error.c_str());
        ReleaseNode(node);
    });
}

const VSFrame* VS_CC getFrameFilter(int n, VSNode* node, VSFrameContext* frameCtx) noexcept
{
    // The number is clamped exactly as when it was requested. In a clip of 100 frames, a request
    // for 120 is stored as 99 and asking for 120 here finds it.
    const VSFrameContext::Request* request = FindRequest(frameCtx, node, ClampToClip(node, n));
    if (!request || !request->frame)
        Fatal("getFrameFilter: frame " + std::to_string(n) + " of " + node->name + " was not requested by " +
              frameCtx->node->name);
    // The filter gets its own reference, so the frame stays valid after MakeFrame releases the one
    // in the context.
    return AddFrameRef(request->frame);
}

void VS_CC requestFrameFilter(int n, VSNode* node, VSFrameContext* frameCtx) noexcept
{
    // MakeFrame goes through the list once, after arInitial, so a request added later would never
    // be produced.
    if (!frameCtx->requestsAllowed)
        Fatal("requestFrameFilter: " + frameCtx->node->name + " requested a frame outside arInitial");
    n = ClampToClip(node, n);
    // Asking twice for the same frame keeps one entry, so its source filter runs once for it. Two
    // numbers past the end also fall together.
    if (!FindRequest(frameCtx, node, n))
        frameCtx->requests.push_back({node, n, nullptr});
}

// Does nothing: requested frames stay in the context until MakeFrame releases them together.
void VS_CC releaseFrameEarly(VSNode*, int, VSFrameContext*) noexcept {}
void VS_CC cacheFrame(const VSFrame*, int, VSFrameContext*) noexcept {}

void VS_CC setFilterError(const char* errorMessage, VSFrameContext* frameCtx) noexcept
{
    // The flag marks the failure, not the text, so an empty message still counts as an error.
    frameCtx->hasError = true;
    frameCtx->error = errorMessage ? errorMessage : "";
}

} // namespace

// A reference can be added only while the node is alive; reviving one whose count has reached zero
// would leave it without its core and instance data.
VSNode* AddNodeRef(VSNode* node)
{
    if (!ConfirmAlive(ObjectKind::Node, node, "addNodeRef"))
        Fatal("addNodeRef on a node that is not alive");
    ++node->refCount;
    return node;
}

void ReleaseNode(VSNode* node)
{
    // Null is accepted, and a node that is no longer alive is left alone instead of being freed
    // twice.
    if (!node || !ConfirmAlive(ObjectKind::Node, node, "freeNode"))
        return;
    if (--node->refCount > 0)
        return;
    NoteReleased(ObjectKind::Node, node);
    // The filter's free function receives the core, so it has to run before the node gives up its
    // reference to it.
    if (node->free)
        node->free(node->instanceData, node->core, Api());
    ReleaseCore(node->core);
    node->core = nullptr;
    Retire(node);
}

const VSFrame* ProduceFrame(VSNode* node, int n, std::string& error)
{
    ++node->frameRequests;
    return MakeFrame(node, n, error);
}

void WaitForAsyncRequests()
{
    // Get starts the pool if no request was made yet; the wait then ends at once, since the
    // counter is zero.
    RequestPool::Get().WaitIdle();
}

int RequestThreadCount()
{
    return RequestPool::Get().ThreadCount();
}

// Does not count the request: ProduceFrame and getFrameAsync do that beforehand. It returns a
// frame owned by the caller, or null with the reason in error.
const VSFrame* MakeFrame(VSNode* node, int n, std::string& error)
{
    if (n < 0 || n >= node->vi.numFrames) {
        error = InvalidFrameNumberText(n, node);
        return nullptr;
    }
    VSFrameContext context;
    context.node = node;
    context.n = n;
    // The same pointer goes to each call for this frame, so the filter can keep data between
    // arInitial and the final call.
    void* frameData = nullptr;
    const VSFrame* frame = RunFilter(node, n, arInitial, &frameData, context);
    // Closes the request list before it is walked below.
    context.requestsAllowed = false;
    // A filter that already has its frame may return it at once, and any requests it made are then
    // not produced. If it also set an error, the error wins and the frame is released.
    if (context.hasError || frame) {
        if (context.hasError) {
            ReleaseFrame(frame);
            error = context.error;
            return nullptr;
        }
        return frame;
    }
    // Without a frame, an error or a request there is nothing to wait for, so this is reported as
    // a failure instead of calling the filter again.
    if (context.requests.empty()) {
        error = "Filter " + node->name + " returned no frame and requested none for frame " + std::to_string(n);
        return nullptr;
    }
    std::string requestError;
    bool requestFailed = false;
    // Frames are produced one after another through each source node's own MakeFrame. The first
    // failure stops the loop, and later requests are not run.
    for (VSFrameContext::Request& request : context.requests) {
        request.frame = ProduceFrame(request.node, request.n, requestError);
        if (!request.frame) {
            requestFailed = true;
            break;
        }
    }
    if (requestFailed) {
        ReleaseRequestedFrames(context);
        // The filter is called once more so that it can free what it keeps in frameData. A frame
        // it returns is dropped, and the caller gets the source's error, not one set during this
        // call.
        ReleaseFrame(RunFilter(node, n, arError, &frameData, context));
        error = requestError;
        return nullptr;
    }
    frame = RunFilter(node, n, arAllFramesReady, &frameData, context);
    // Comes after the filter has run, because getFrameFilter reads the frames from the context
    // during that call.
    ReleaseRequestedFrames(context);
    if (context.hasError) {
        ReleaseFrame(frame);
        error = context.error;
        return nullptr;
    }
    if (!frame)
        error = "Filter " + node->name + " returned no frame and set no error for frame " + std::to_string(n);
    return frame;
}

// Sets the node entries only, including those that do nothing, so callers can call them without
// testing for null.
void FillNodeFunctions(VSAPI& api)
{
    api.createVideoFilter = createVideoFilter;
    api.createVideoFilter2 = createVideoFilter2;
    api.createAudioFilter = createAudioFilter;
    api.createAudioFilter2 = createAudioFilter2;
    api.setLinearFilter = setLinearFilter;
    api.setCacheMode = setCacheMode;
    api.setCacheOptions = setCacheOptions;
    api.freeNode = freeNode;
    api.addNodeRef = addNodeRef;
    api.getNodeType = getNodeType;
    api.getVideoInfo = getVideoInfo;
    api.getAudioInfo = getAudioInfo;
    api.getFrame = getFrame;
    api.getFrameAsync = getFrameAsync;
    api.getFrameFilter = getFrameFilter;
    api.requestFrameFilter = requestFrameFilter;
    api.releaseFrameEarly = releaseFrameEarly;
    api.cacheFrame = cacheFrame;
    api.setFilterError = setFilterError;
}

} // namespace MiniCore

namespace MiniCoreTesting {

// Defined here because the counter is visible only within this source file.
int64_t GetFrameCalls()
{
    return MiniCore::g_GetFrameCalls;
}

} // namespace MiniCoreTesting
