// The frames of the active cycle and its prefetch window: requested asynchronously, packed into
// textures as they arrive and kept as those, and shown by pointing the slots' images at them.
#include <cstdint>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "video/FrameFetcher.h"
#include "workspace/ExampleLayer.h"

namespace {

// Requests for frames that no planned cycle wants any more (cycles stepped past, replaced clips) may
// stay in flight up to one cycle's worth; beyond that nothing new is asked for until they drain.
constexpr size_t kStaleRequestLimit = Schema::kFieldSlots + Schema::kOutputFramesPerCycle;

Video::ClipsInView ClipsOf(const ExampleLayer& layer)
{
    Video::ClipsInView clips;
    if (layer.m_FieldNode) {
        clips.fieldGeneration = layer.m_Generations.Current(Video::Clip::Fields);
        clips.fieldCount = layer.m_FieldCount;
        clips.fieldBytes = 4 * static_cast<size_t>(layer.m_FieldWidth) * static_cast<size_t>(layer.m_FieldHeight);
    }
    if (layer.m_OutputNode) {
        clips.outputGeneration = layer.m_Generations.Current(Video::Clip::Output);
        clips.outputFrameCount = layer.m_OutputFrameCount;
        clips.outputBytes = 4 * static_cast<size_t>(layer.m_OutputWidth) * static_cast<size_t>(layer.m_OutputHeight);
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

ExampleLayer::SlotPicture PictureState(const Video::FrameKey& shown, const Video::FrameKey& wanted)
{
    if (shown == wanted)
        return ExampleLayer::SlotPicture::Current;
    // An image made by the last load or rebuild holds nothing until its first picture arrives.
    return shown.generation == wanted.generation && shown.clip == wanted.clip ? ExampleLayer::SlotPicture::Previous
                                                                              : ExampleLayer::SlotPicture::None;
}

} // namespace

void ExampleLayer::ForgetFrames(Video::Clip clip)
{
    m_Generations.Renew(clip);
    m_Pictures.DropStale(m_Generations);
}

void ExampleLayer::WaitForFrames()
{
    m_Fetcher->WaitForArrival();
}

void ExampleLayer::UpdateFrames()
{
    const Video::ClipsInView clips = ClipsOf(*this);
    // A whole cycle always fits: pictures of the active cycle that pushed each other out would be
    // asked for again and again (frames far beyond 4K).
    m_Pictures.EnsureBudget(Schema::kFieldSlots * clips.fieldBytes + Schema::kOutputFramesPerCycle * clips.outputBytes);
    std::vector<std::vector<Video::FrameKey>> planned;
    for (const int32_t cycle : Video::PlanCycles(m_ActiveCycle, m_TravelDirection, clips, m_Pictures.Budget()))
        planned.push_back(Video::FramesOfCycle(cycle, clips));
    std::set<Video::FrameKey> wanted;
    for (const auto& cycle : planned)
        wanted.insert(cycle.begin(), cycle.end());

    bool arrived = false;
    auto takeResults = [&] {
        for (Video::FrameResult& result : m_Fetcher->TakeArrived()) {
            // A frame of a node that a load or a rebuild has replaced is never shown.
            if (!m_Generations.IsCurrent(result.key))
                continue;
            if (!result.frame) {
                // The first failure says why; every request after it would say the same.
                if (!m_FrameError)
                    Diagnostics::Write(result.error);
                m_FrameError = true;
                continue;
            }
            // A cycle stepped past is let go unpacked: packing is this thread's work.
            if (wanted.count(result.key) == 0)
                continue;
            // Packed straight into the memory the texture is uploaded from; the texture is then the
            // cached picture, so showing it later costs nothing.
            const bool field = result.key.clip == Video::Clip::Fields;
            auto image = std::make_shared<Walnut::Image>(
                static_cast<uint32_t>(field ? m_FieldWidth : m_OutputWidth),
                static_cast<uint32_t>(field ? m_FieldHeight : m_OutputHeight), Walnut::PixelFormat::Rgba8,
                [&](uint8_t* rgba) { Video::PackFrame(*m_VSAPI, result.frame.get(), rgba); });
            m_Pictures.Insert(result.key, std::make_shared<const DisplayedFrame>(
                                              DisplayedFrame{std::move(image), std::move(result.freezeLabel)}));
            arrived = true;
        }
    };
    takeResults();

    // Least wanted first, so that the active cycle's pictures are the most recently used and the
    // window's pictures are the last the cache lets go of.
    for (auto cycle = planned.rbegin(); cycle != planned.rend(); ++cycle)
        for (const Video::FrameKey& key : *cycle)
            m_Pictures.Touch(key);

    const auto isCached = [&](const Video::FrameKey& key) { return m_Pictures.Contains(key); };
    auto dueRequests = [&] {
        return m_FrameError ? std::vector<Video::FrameKey>{}
                            : Video::NextRequests(planned, isCached, m_Fetcher->InFlight(), kStaleRequestLimit);
    };
    for (const Video::FrameKey& key : dueRequests()) {
        if (key.clip == Video::Clip::Fields)
            m_Fetcher->Request(key, m_FieldNode, {m_FieldWidth, m_FieldHeight, false});
        else
            m_Fetcher->Request(key, m_OutputNode, {m_OutputWidth, m_OutputHeight, true});
    }
    // A core that delivers at once (on this thread) has its results ready already.
    takeResults();
    // The next cycle of the window is asked for in the next frame; the results that complete a cycle
    // wake the frame loop, so that frame comes.
    m_FramesPending = !m_Fetcher->InFlight().empty() || !dueRequests().empty();

    if (!m_NeedsRefresh && !arrived)
        return;
    // Points the slot's image at the texture of its frame when that is at hand and the slot does not
    // show it yet.
    auto show = [&](std::shared_ptr<Walnut::Image>& image, Video::FrameKey& shown, bool inClip,
                    const Video::FrameKey& key) -> std::shared_ptr<const DisplayedFrame> {
        if (!image || !inClip || shown == key)
            return nullptr;
        auto picture = m_Pictures.Find(key);
        if (picture) {
            image = picture->image;
            shown = key;
        }
        return picture;
    };
    for (int slot = 0; slot < kFieldSlots; ++slot) {
        Video::FrameKey key;
        const bool inClip = WantedKey(clips.fieldGeneration, Video::Clip::Fields,
                                      int64_t{Schema::kFieldsPerCycle} * m_ActiveCycle + slot, m_FieldCount, key);
        show(m_FieldImages[slot], m_FieldShown[slot], inClip, key);
    }
    for (int k = 0; k < kOutputSlots; ++k) {
        Video::FrameKey key;
        const bool inClip = WantedKey(clips.outputGeneration, Video::Clip::Output,
                                      int64_t{Schema::kOutputFramesPerCycle} * m_ActiveCycle + k, m_OutputFrameCount, key);
        if (const auto picture = show(m_OutputImages[k], m_OutputShown[k], inClip, key))
            m_FreezeLabels[k] = picture->freezeLabel;
    }
}

ExampleLayer::SlotPicture ExampleLayer::FieldSlotPicture(int slot) const
{
    const Video::FrameKey wanted{m_Generations.Current(Video::Clip::Fields), Video::Clip::Fields,
                                 Schema::kFieldsPerCycle * m_ActiveCycle + slot};
    return PictureState(m_FieldShown[static_cast<size_t>(slot)], wanted);
}

ExampleLayer::SlotPicture ExampleLayer::OutputSlotPicture(int k) const
{
    const Video::FrameKey wanted{m_Generations.Current(Video::Clip::Output), Video::Clip::Output,
                                 Schema::kOutputFramesPerCycle * m_ActiveCycle + k};
    return PictureState(m_OutputShown[static_cast<size_t>(k)], wanted);
}
