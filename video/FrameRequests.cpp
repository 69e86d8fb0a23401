// The frame requests' rules: current generations, the picture cache and which frames to ask for
// next.
#include "video/FrameRequests.h"

#include <algorithm>

#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Video {

// Turns cycle numbers into frame keys and decides which keys to request and which cycle to draw.
// PlanCycles ranks the cycles, FramesOfCycle expands one into keys, and NextRequests takes such
// key lists in plan order and picks what to ask for. Generation numbers are part of each key, so
// frames of a replaced clip never compare equal to those of the new one.
uint64_t Generations::Renew(Clip clip)
{
    // Incremented before use, so the first generation is 1 and 0 stays free to mean no clip.
    // Renewing fields, output, output gives 1, 2, 3 and leaves fields at 1.
    return m_Current[static_cast<size_t>(clip)] = ++m_Counter;
}

int64_t OutputFrameOfSlot(const Project::RangeSet& videoCycles, int32_t cycle, int k)
{
    const Project::CycleOutputFrames frames = Project::OutputFramesOfCycle(videoCycles, cycle);
    // With first 8 and count 4, slot 3 gives frame 11 and slot 4 gives -1.
    return k < frames.count ? int64_t{frames.first} + k : -1;
}

std::vector<FrameKey> FramesOfCycle(int32_t cycle, const ClipsInView& clips)
{
    std::vector<FrameKey> frames;
    if (clips.outputGeneration != 0)
        for (int k = 0; k < Schema::kVideoFramesPerCycle; ++k) {
            const int64_t frame = OutputFrameOfSlot(clips.outputVideoCycles, cycle, k);
            if (frame >= 0 && frame < clips.outputFrameCount)
                frames.push_back({clips.outputGeneration, Clip::Output, static_cast<int32_t>(frame)});
        }
    if (clips.fieldGeneration != 0)
        for (int slot = 0; slot < Schema::kFieldSlots; ++slot) {
            // Neighbouring cycles share a field: slot 10 of cycle 3 and slot 0 of cycle 4 are both
            // field 40, with the same key.
            const int64_t field = int64_t{Schema::kFieldsPerCycle} * cycle + slot;
            if (field >= 0 && field < clips.fieldCount)
                frames.push_back({clips.fieldGeneration, Clip::Fields, static_cast<int32_t>(field)});
        }
    return frames;
}

std::vector<int32_t> PlanCycles(int32_t activeCycle, int direction, const ClipsInView& clips, size_t budgetBytes)
{
    const int32_t lastCycle = clips.fieldCount / Schema::kFieldsPerCycle;
    const int step = direction < 0 ? -1 : 1;
    const size_t cycleBytes =
        Schema::kFieldSlots * clips.fieldBytes + Schema::kOutputFramesPerCycle * clips.outputBytes;
    // At least 1 keeps the active cycle, and a zero size must not be divided by. A budget worth
    // five cycles holds the active one and four ahead, leaving none for the one behind.
    const size_t affordable = cycleBytes == 0 ? SIZE_MAX : std::max<size_t>(budgetBytes / cycleBytes, 1);

    std::vector<int32_t> cycles{activeCycle};
    auto add = [&](int64_t cycle) {
        if (cycle >= 0 && cycle <= lastCycle && cycles.size() < affordable)
            cycles.push_back(static_cast<int32_t>(cycle));
    };
    for (int ahead = 1; ahead <= kMaxCyclesAhead; ++ahead)
        add(int64_t{activeCycle} + int64_t{step} * ahead);
    // Added last, so a tight budget drops it first. From cycle 7 going backwards the full order is
    // 7, 6, 5, 4, 3, 8.
    add(int64_t{activeCycle} - step);
    return cycles;
}

std::vector<FrameKey> NextRequests(const std::vector<std::vector<FrameKey>>& plannedCycles,
                                   const std::function<bool(const FrameKey&)>& isCached,
                                   const std::set<FrameKey>& inFlight, const std::vector<FrameKey>& awaited,
                                   size_t staleLimit)
{
    if (plannedCycles.empty())
        return {};
    const bool awaitedIsActive = awaited == plannedCycles.front();
    if (!awaitedIsActive && std::any_of(awaited.begin(), awaited.end(), [&](const FrameKey& key) { return inFlight.count(key) == 1; }))
        return {};

    std::set<FrameKey> wanted;
    for (const auto& cycle : plannedCycles)
        wanted.insert(cycle.begin(), cycle.end());
    // Keys of an older generation count as stale too, since no planned key equals them.
    const size_t stale = static_cast<size_t>(
        std::count_if(inFlight.begin(), inFlight.end(), [&](const FrameKey& key) { return wanted.count(key) == 0; }));

    for (size_t index = 0; index < plannedCycles.size(); ++index) {
        std::vector<FrameKey> missing;
        bool complete = true;
        for (const FrameKey& key : plannedCycles[index]) {
            if (isCached(key))
                continue;
            complete = false;
            if (inFlight.count(key) == 0)
                missing.push_back(key);
        }
        if (complete)
            continue;
        const bool active = index == 0;
        // Returns even when nothing is missing: a cycle whose remaining frames are all in flight
        // still holds back the later ones.
        return active || stale < staleLimit ? missing : std::vector<FrameKey>{};
    }
    return {};
}

int32_t CycleToShow(int32_t activeCycle, std::optional<int32_t> awaitedCycle, int32_t shownCycle,
                    const std::function<bool(int32_t)>& isComplete)
{
    if (isComplete(activeCycle))
        return activeCycle;
    if (awaitedCycle && *awaitedCycle != shownCycle && isComplete(*awaitedCycle))
        return *awaitedCycle;
    return shownCycle;
}

void VisibleCycles::Set(int32_t first, int32_t last, const Project::RangeSet& outputVideoCycles)
{
    // Both bounds share one atomic word, so a reader never sees a new first with an old last. The
    // cast to unsigned keeps a negative last from spreading its sign into the upper half.
    m_Bounds = uint64_t{static_cast<uint32_t>(first)} << 32 | static_cast<uint32_t>(last);
    const Project::CycleOutputFrames lastFrames = Project::OutputFramesOfCycle(outputVideoCycles, last);
    m_OutputBounds = uint64_t{static_cast<uint32_t>(Project::OutputFramesOfCycle(outputVideoCycles, first).first)} << 32
        | static_cast<uint32_t>(lastFrames.first + lastFrames.count - 1);
}

bool VisibleCycles::Contains(const FrameKey& key) const
{
    const uint64_t bounds = key.clip == Clip::Fields ? m_Bounds.load() : m_OutputBounds.load();
    const auto first = static_cast<int32_t>(static_cast<uint32_t>(bounds >> 32));
    const auto last = static_cast<int32_t>(static_cast<uint32_t>(bounds));
    if (key.clip == Clip::Output)
        return key.frame >= first && key.frame <= last;
    const int32_t cycle = key.frame / Schema::kFieldsPerCycle;
    // Field 40 belongs to cycle 4 but also fills the last slot of cycle 3, so with bounds 2 to 3
    // it is accepted while field 41 is not.
    const bool slotOfPreviousCycle = key.frame % Schema::kFieldsPerCycle == 0;
    return (cycle >= first && cycle <= last) || (slotOfPreviousCycle && cycle - 1 >= first && cycle - 1 <= last);
}

} // namespace Video
