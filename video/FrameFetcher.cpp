// Asynchronous frame requests: each frame checked and packed on the core's thread, the results
// queued for the UI.
#include "video/FrameFetcher.h"

#include <condition_variable>
#include <cstring>
#include <mutex>
#include <utility>

#include "project/Schema.h"
#include "video/PixelPacking.h"

namespace Video {

// What the UI thread and the core's threads share. Each pending request holds it too, so a callback
// never outlives it.
struct FrameFetcher::Shared {
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<std::pair<FrameResult, Pending*>> arrived; // guarded by mutex
    int callbacksRunning = 0;                               // requested, callback not yet returned
    FrameFetcher::ArrivalCallback onArrival;
};

// One request on its way: everything the callback needs, owned by the request until the UI thread
// takes its result.
struct FrameFetcher::Pending {
    std::shared_ptr<Shared> shared;
    const VSAPI* vsapi;
    FrameKey key;
    VSNode* node; // the request's own reference
    ClipShape shape;
    PictureMemorySource packInto;
};

namespace {

// Whether the filter built the frame from one field: its fields property names one field twice.
bool IsBuiltFromOneField(const VSAPI& vsapi, const VSMap* properties)
{
    int error = peSuccess;
    const int64_t* fields = vsapi.mapGetIntArray(properties, Schema::kFieldsProperty, &error);
    return error == peSuccess && fields && vsapi.mapNumElements(properties, Schema::kFieldsProperty) == 2
        && fields[0] == fields[1];
}

// The text of the frame's freeze-frame property up to its first zero byte; kOneFieldLabel for a frame
// built from one field; empty when the frame has neither or the property is not data.
std::string ReadFreezeLabel(const VSAPI& vsapi, const VSFrame* frame)
{
    const VSMap* properties = vsapi.getFramePropertiesRO(frame);
    int error = peSuccess;
    const char* data = vsapi.mapGetData(properties, Schema::kFreezeFrameProperty, 0, &error);
    if (error != peSuccess || !data)
        return IsBuiltFromOneField(vsapi, properties) ? kOneFieldLabel : std::string();
    const int size = vsapi.mapGetDataSize(properties, Schema::kFreezeFrameProperty, 0, &error);
    if (error != peSuccess || size <= 0)
        return {};
    return std::string(data, strnlen(data, static_cast<size_t>(size)));
}

// The frame's fields property: the global numbers of the fields it weaves (empty without one).
std::vector<int64_t> ReadFields(const VSAPI& vsapi, const VSFrame* frame)
{
    const VSMap* properties = vsapi.getFramePropertiesRO(frame);
    int error = peSuccess;
    const int64_t* fields = vsapi.mapGetIntArray(properties, Schema::kFieldsProperty, &error);
    const int count = vsapi.mapNumElements(properties, Schema::kFieldsProperty);
    if (error != peSuccess || !fields || count <= 0)
        return {};
    return std::vector<int64_t>(fields, fields + count);
}

// Runs on whichever thread the core delivers the frame on. The frame is the callback's: its result takes
// it over.
void VS_CC FrameDone(void* userData, const VSFrame* frame, int, VSNode*, const char* errorMessage) noexcept
{
    auto* pending = static_cast<FrameFetcher::Pending*>(userData);
    const std::shared_ptr<FrameFetcher::Shared> shared = pending->shared;
    FrameResult result;
    if (frame) {
        result = CheckFrame(*pending->vsapi, pending->key, pending->shape, frame);
        // Packed here, beside the core's work, the frame goes back to the core at once.
        if (result.frame && pending->packInto)
            if (std::unique_ptr<PictureMemory> memory = pending->packInto())
                PackResult(result, std::move(memory));
    } else {
        result = FrameResult{pending->key, FrameRef(nullptr, {pending->vsapi}), nullptr, {},
                             errorMessage ? errorMessage : "", {}};
    }
    const FrameKey key = pending->key;
    bool lastInFlight = false;
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->arrived.emplace_back(std::move(result), pending);
        lastInFlight = shared->callbacksRunning == 1;
        shared->changed.notify_all();
    }
    // After queueing, so the woken UI thread finds the result; before the count drops, so whatever the
    // wake-up touches is still there.
    if (shared->onArrival)
        shared->onArrival(key, lastInFlight);
    // The last touch of the fetcher's state: once the count drops, the fetcher may be destroyed.
    std::lock_guard<std::mutex> lock(shared->mutex);
    --shared->callbacksRunning;
    shared->changed.notify_all();
}

} // namespace

FrameResult CheckFrame(const VSAPI& vsapi, const FrameKey& key, const ClipShape& shape, const VSFrame* frame)
{
    FrameResult result{key, FrameRef(frame, {&vsapi}), nullptr, {}, {}, {}};
    const VSVideoFormat& format = *vsapi.getVideoFrameFormat(frame);
    if (format.colorFamily != cfRGB || format.sampleType != stInteger || format.bitsPerSample != 8 ||
        vsapi.getFrameWidth(frame, 0) != shape.width || vsapi.getFrameHeight(frame, 0) != shape.height) {
        result.frame.reset();
        result.error = "Frame " + std::to_string(key.frame) + " does not match its clip's format or size\n";
        return result;
    }
    if (shape.readOutputProperties) {
        result.freezeLabel = ReadFreezeLabel(vsapi, frame);
        result.fields = ReadFields(vsapi, frame);
    }
    return result;
}

void PackFrame(const VSAPI& vsapi, const VSFrame* frame, uint8_t* rgba, ptrdiff_t rowPitch)
{
    PackPlanarRgbToRgba(vsapi.getReadPtr(frame, 0), vsapi.getStride(frame, 0), vsapi.getReadPtr(frame, 1),
                        vsapi.getStride(frame, 1), vsapi.getReadPtr(frame, 2), vsapi.getStride(frame, 2),
                        vsapi.getFrameWidth(frame, 0), vsapi.getFrameHeight(frame, 0), rgba, rowPitch);
}

void PackResult(FrameResult& result, std::unique_ptr<PictureMemory> memory)
{
    PackFrame(*result.frame.get_deleter().vsapi, result.frame.get(), memory->Pixels(), memory->RowPitch());
    result.picture = std::move(memory);
    result.frame.reset();
}

FrameFetcher::FrameFetcher(const VSAPI& vsapi, ArrivalCallback onArrival)
    : m_VSAPI(vsapi), m_Shared(std::make_shared<Shared>())
{
    m_Shared->onArrival = std::move(onArrival);
}

FrameFetcher::~FrameFetcher()
{
    {
        std::unique_lock<std::mutex> lock(m_Shared->mutex);
        m_Shared->changed.wait(lock, [&] { return m_Shared->callbacksRunning == 0; });
    }
    TakeArrived();
}

void FrameFetcher::Request(const FrameKey& key, VSNode* node, const ClipShape& shape, PictureMemorySource packInto)
{
    auto* pending = new Pending{m_Shared, &m_VSAPI, key, m_VSAPI.addNodeRef(node), shape, std::move(packInto)};
    m_InFlight.insert(key);
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        ++m_Shared->callbacksRunning;
    }
    // Not under the lock: a core may deliver the frame before getFrameAsync returns, on this thread.
    m_VSAPI.getFrameAsync(key.frame, pending->node, FrameDone, pending);
}

std::vector<FrameResult> FrameFetcher::TakeArrived()
{
    std::vector<std::pair<FrameResult, Pending*>> arrived;
    {
        std::lock_guard<std::mutex> lock(m_Shared->mutex);
        arrived.swap(m_Shared->arrived);
    }
    std::vector<FrameResult> results;
    results.reserve(arrived.size());
    for (auto& [result, pending] : arrived) {
        m_InFlight.erase(pending->key);
        m_VSAPI.freeNode(pending->node);
        delete pending;
        results.push_back(std::move(result));
    }
    return results;
}

void FrameFetcher::WaitForArrival()
{
    std::unique_lock<std::mutex> lock(m_Shared->mutex);
    m_Shared->changed.wait(lock, [&] { return !m_Shared->arrived.empty() || m_Shared->callbacksRunning == 0; });
}

bool FrameFetcher::WaitForArrival(std::chrono::steady_clock::time_point deadline)
{
    std::unique_lock<std::mutex> lock(m_Shared->mutex);
    return m_Shared->changed.wait_until(lock, deadline, [&] { return !m_Shared->arrived.empty(); });
}

} // namespace Video
