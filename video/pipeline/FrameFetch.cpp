// The frames of the active cycle and its prefetch window: requested asynchronously, packed on the
// core's threads as they arrive into memory the display shows from, kept as textures, and shown by
// pointing the slots' images at them.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"
#include "video/FrameFetcher.h"
#include "video/OutputBuild.h"
#include "video/pipeline/Pipeline.h"
#include "video/pipeline/PictureStaging.h"
#include "workspace/ExampleLayer.h"

namespace {

// Requests for frames that no planned cycle wants any more (cycles stepped past, replaced clips) may
// stay in flight up to one cycle's worth; beyond that nothing new is asked for until they drain.
constexpr size_t kStaleRequestLimit = Schema::kFieldSlots + Schema::kOutputFramesPerCycle;

Video::ClipsInView ClipsOf(const ExampleLayer& layer)
{
    Video::ClipsInView clips;
    if (layer.m_FieldNode) {
        clips.fieldGeneration = layer.m_Fetch.generations.Current(Video::Clip::Fields);
        clips.fieldCount = layer.m_FieldCount;
        clips.fieldBytes = 4 * static_cast<size_t>(layer.m_FieldWidth) * static_cast<size_t>(layer.m_FieldHeight);
    }
    if (layer.m_OutputNode) {
        clips.outputGeneration = layer.m_Fetch.generations.Current(Video::Clip::Output);
        clips.outputFrameCount = layer.m_OutputFrameCount;
        clips.outputBytes = 4 * static_cast<size_t>(layer.m_OutputWidth) * static_cast<size_t>(layer.m_OutputHeight);
        clips.outputVideoCycles = layer.m_OutputVideoCycles;
    }
    return clips;
}

// The key of the frame a slot should show, when the slot has a frame inside its clip.
bool WantedKey(uint64_t generation, Video::Clip clip, int64_t frame, int32_t frameCount, Video::FrameKey& key)
{
    if (generation == 0 || frame < 0 || frame >= frameCount)
        return false;
    key = {generation, clip, static_cast<int32_t>(frame)};
    return true;
}

// How many of the keys are of the clip.
template <class Keys>
size_t KeysOfClip(const Keys& keys, Video::Clip clip)
{
    return static_cast<size_t>(
        std::count_if(keys.begin(), keys.end(), [&](const Video::FrameKey& key) { return key.clip == clip; }));
}

ExampleLayer::SlotPicture PictureState(const Video::FrameKey& shown, const Video::FrameKey& wanted)
{
    if (shown == wanted)
        return ExampleLayer::SlotPicture::Current;
    // An image made by the last load or rebuild holds nothing until its first picture arrives (no
    // key); one that shows a frame of another cycle, or of the clip a rebuild replaced, is the
    // previous picture until its own arrives.
    return shown.generation != 0 && shown.clip == wanted.clip ? ExampleLayer::SlotPicture::Previous
                                                              : ExampleLayer::SlotPicture::None;
}

} // namespace

void ExampleLayer::ForgetFrames(Video::Clip clip)
{
    m_Fetch.generations.Renew(clip);
    m_Fetch.pictures.DropStale(m_Fetch.generations);
}

void ExampleLayer::WaitForFrames()
{
    if (m_Fetcher->InFlight().empty() && OutputRebuildPending())
        m_OutputBuilder->WaitForNewest();
    else
        m_Fetcher->WaitForArrival();
}

void ExampleLayer::UpdateFrames()
{
    const Video::ClipsInView clips = ClipsOf(*this);
    // A whole cycle always fits: pictures of the active cycle that pushed each other out would be
    // asked for again and again (frames far beyond 4K).
    m_Fetch.pictures.EnsureBudget(Schema::kFieldSlots * clips.fieldBytes + Schema::kOutputFramesPerCycle * clips.outputBytes);
    std::vector<std::vector<Video::FrameKey>> planned;
    for (const int32_t cycle : Video::PlanCycles(m_ActiveCycle, m_Fetch.travelDirection, clips, m_Fetch.pictures.Budget()))
        planned.push_back(Video::FramesOfCycle(cycle, clips));
    const std::vector<Video::FrameKey> awaited =
        m_Fetch.awaitedCycle ? Video::FramesOfCycle(*m_Fetch.awaitedCycle, clips) : std::vector<Video::FrameKey>{};
    std::set<Video::FrameKey> wanted(awaited.begin(), awaited.end());
    for (const auto& cycle : planned)
        wanted.insert(cycle.begin(), cycle.end());
    m_Fetch.visibleCycles.Set(std::min(m_ActiveCycle, m_Fetch.awaitedCycle.value_or(m_ActiveCycle)),
                              std::max(m_ActiveCycle, m_Fetch.awaitedCycle.value_or(m_ActiveCycle)), m_OutputVideoCycles);

    bool arrived = false;
    auto takeResults = [&] {
        for (Video::FrameResult& result : m_Fetcher->TakeArrived())
            // A cycle stepped past is let go (its memory goes back to its pool), unless the view waits
            // for it.
            arrived |= Video::CacheResult(*this, result, [&](const Video::FrameKey& key) { return wanted.count(key) == 1; });
    };
    takeResults();

    // Least wanted first, so that the active cycle's pictures are the most recently used and the
    // window's pictures are the last the cache lets go of.
    for (auto cycle = planned.rbegin(); cycle != planned.rend(); ++cycle)
        for (const Video::FrameKey& key : *cycle)
            m_Fetch.pictures.Touch(key);

    const auto isCached = [&](const Video::FrameKey& key) { return m_Fetch.pictures.Contains(key); };
    auto dueRequests = [&] {
        return m_FrameError ? std::vector<Video::FrameKey>{}
                            : Video::NextRequests(planned, isCached, m_Fetcher->InFlight(), awaited, kStaleRequestLimit);
    };
    const std::vector<Video::FrameKey> due = dueRequests();
    if (!due.empty()) {
        // Every request in flight finds a free block when its frame arrives.
        auto inFlightOf = [&](Video::Clip clip) { return KeysOfClip(m_Fetcher->InFlight(), clip) + KeysOfClip(due, clip); };
        if (m_FieldNode)
            Video::StagingFor(m_Fetch.fieldStaging, m_FieldWidth, m_FieldHeight)->KeepFree(inFlightOf(Video::Clip::Fields));
        if (m_OutputNode)
            Video::StagingFor(m_Fetch.outputStaging, m_OutputWidth, m_OutputHeight)->KeepFree(inFlightOf(Video::Clip::Output));
    }
    for (const Video::FrameKey& key : due) {
        if (key.clip == Video::Clip::Fields)
            m_Fetcher->Request(key, m_FieldNode, {m_FieldWidth, m_FieldHeight, false}, Video::PackInto(m_Fetch.fieldStaging));
        else
            m_Fetcher->Request(key, OutputClipShown(), {m_OutputWidth, m_OutputHeight, true}, Video::PackInto(m_Fetch.outputStaging));
    }
    // A core that delivers at once (on this thread) has its results ready already.
    takeResults();
    // A clip's pool keeps free only what its requests on their way take on arrival and what the next
    // cycle's requests take (the pictures the cache lets go meanwhile come back to it): blocks made for
    // a jump while other requests were still in flight, and those of requests nobody wants any more,
    // would otherwise stay, unused, beside the picture budget.
    if (m_Fetch.fieldStaging)
        m_Fetch.fieldStaging->KeepAtMost(KeysOfClip(m_Fetcher->InFlight(), Video::Clip::Fields) + Schema::kFieldSlots);
    if (m_Fetch.outputStaging)
        m_Fetch.outputStaging->KeepAtMost(KeysOfClip(m_Fetcher->InFlight(), Video::Clip::Output)
                                          + Schema::kVideoFramesPerCycle);
    // The pools' blocks are pictures too: the cache makes room within the budget for those that no
    // frame on its way will take (the pictures it lets go meanwhile go back to the pool and would
    // otherwise be destroyed while frames still arrive), beyond the planned window's own pictures.
    const auto spareBytes = [&](const std::shared_ptr<Walnut::PixelStaging>& staging, Video::Clip clip, size_t bytes) {
        const size_t free = staging ? staging->FreeCount() : 0;
        const size_t taken = KeysOfClip(m_Fetcher->InFlight(), clip);
        return (free > taken ? free - taken : 0) * bytes;
    };
    m_Fetch.pictures.ShareBudget(
        spareBytes(m_Fetch.fieldStaging, Video::Clip::Fields, clips.fieldBytes)
            + spareBytes(m_Fetch.outputStaging, Video::Clip::Output, clips.outputBytes),
        planned.size() * (Schema::kFieldSlots * clips.fieldBytes + Schema::kOutputFramesPerCycle * clips.outputBytes));
    // The view waits for the active cycle while any of its requests is on its way, also after the user
    // has moved on; from the next frame on, since the cycle it waited for so far may be shown in this one.
    // The field a cycle shares with the one before it does not make it awaited.
    const bool activeOnItsWay = std::any_of(planned.front().begin(), planned.front().end(), [&](const Video::FrameKey& key) {
        return m_Fetcher->InFlight().count(key) == 1 && std::find(awaited.begin(), awaited.end(), key) == awaited.end();
    });
    const auto awaitActiveCycle = [&] {
        if (activeOnItsWay)
            m_Fetch.awaitedCycle = m_ActiveCycle;
    };
    // The next cycle of the window is asked for in the next frame; the results that complete a cycle
    // wake the frame loop, so that frame comes.
    m_Fetch.framesPending = !m_Fetcher->InFlight().empty() || !dueRequests().empty() || OutputRebuildPending();

    if (!m_NeedsRefresh && !arrived)
        return awaitActiveCycle();
    // Points the slot's image at the texture of its frame when that is at hand and the slot does not
    // show it yet.
    auto show = [&](std::shared_ptr<Walnut::Image>& image, Video::FrameKey& shown, bool inClip,
                    const Video::FrameKey& key) -> std::shared_ptr<const DisplayedFrame> {
        if (!image || !inClip || shown == key)
            return nullptr;
        auto picture = m_Fetch.pictures.Find(key);
        if (picture) {
            image = picture->image;
            shown = key;
        }
        return picture;
    };
    // Each strip shows one cycle whole: the active one when it is complete, else the awaited one. Both
    // strips change together, but for an output that is out of date: the fields do not wait for its
    // rebuild. After a failed request nothing more comes, so the active cycle shows what did arrive.
    const auto stripCycle = [&](Video::Clip clip, const Video::FrameKey& shown) {
        const auto isComplete = [&](int32_t cycle) {
            if (m_FrameError)
                return cycle == m_ActiveCycle;
            const std::vector<Video::FrameKey> frames = Video::FramesOfCycle(cycle, clips);
            return std::all_of(frames.begin(), frames.end(), [&](const Video::FrameKey& key) {
                return (key.clip != clip && m_OutputOutOfDate) || m_Fetch.pictures.Contains(key);
            });
        };
        const int32_t shownCycle = !m_Fetch.generations.IsCurrent(shown) ? -1
            : clip == Video::Clip::Fields ? shown.frame / Schema::kFieldsPerCycle
                                          : Project::PlaceOfOutputFrame(m_OutputVideoCycles, shown.frame).cycle;
        return Video::CycleToShow(m_ActiveCycle, m_Fetch.awaitedCycle, shownCycle, isComplete);
    };
    const int32_t fieldCycle = stripCycle(Video::Clip::Fields, m_FieldShown[0]);
    const int32_t outputCycle = stripCycle(Video::Clip::Output, m_OutputShown[0]);
    for (int slot = 0; slot < kFieldSlots; ++slot) {
        Video::FrameKey key;
        const bool inClip = fieldCycle >= 0 && WantedKey(clips.fieldGeneration, Video::Clip::Fields,
                                      int64_t{Schema::kFieldsPerCycle} * fieldCycle + slot, m_FieldCount, key);
        show(m_FieldImages[slot], m_FieldShown[slot], inClip, key);
    }
    for (int k = 0; k < kOutputSlots; ++k) {
        Video::FrameKey key;
        const bool inClip = outputCycle >= 0 && WantedKey(clips.outputGeneration, Video::Clip::Output,
                                      Video::OutputFrameOfSlot(m_OutputVideoCycles, outputCycle, k), m_OutputFrameCount, key);
        if (const auto picture = show(m_OutputImages[k], m_OutputShown[k], inClip, key))
            m_FreezeLabels[k] = picture->freezeLabel;
    }
    awaitActiveCycle();
}

ExampleLayer::SlotPicture ExampleLayer::FieldSlotPicture(int slot) const
{
    const Video::FrameKey wanted{m_Fetch.generations.Current(Video::Clip::Fields), Video::Clip::Fields,
                                 Schema::kFieldsPerCycle * m_ActiveCycle + slot};
    return PictureState(m_FieldShown[static_cast<size_t>(slot)], wanted);
}

ExampleLayer::SlotPicture ExampleLayer::OutputSlotPicture(int k) const
{
    const Video::FrameKey wanted{m_Fetch.generations.Current(Video::Clip::Output), Video::Clip::Output,
                                 static_cast<int32_t>(Video::OutputFrameOfSlot(m_OutputVideoCycles, m_ActiveCycle, k))};
    return PictureState(m_OutputShown[static_cast<size_t>(k)], wanted);
}
