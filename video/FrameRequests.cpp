/*
 * Works out which frames to ask for next. PlanCycles orders the cycles by need within a byte
 * budget, FramesOfCycle turns a cycle into keys for frames that exist, and NextRequests takes
 * those key lists in plan order and returns the ones still to request. Keys carry the clip's
 * generation, so a renewed clip's frames count as new.
 */
#include "video/FrameRequests.h"

#include <algorithm>

#include "project/Schema.h"

namespace Video {

uint64_t Generations::Renew(Clip clip)
{
    // Incrementing before storing makes the first generation 1, which leaves 0 free to mean no
    // clip.
    return m_Current[static_cast<size_t>(clip)] = ++m_Counter;
}

std::vector<FrameKey> FramesOfCycle(int32_t cycle, const ClipsInView& clips)
{
    std::vector<FrameKey> frames;
    if (clips.outputGeneration != 0)
        for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
            // 64-bit arithmetic keeps a large cycle number from overflowing before the range
            // check.
            const int64_t frame = int64_t{Schema::kOutputFramesPerCycle} * cycle + k;
            if (frame >= 0 && frame < clips.outputFrameCount)
                frames.push_back({clips.outputGeneration, Clip::Output, static_cast<int32_t>(frame)});
        }
    if (clips.fieldGeneration != 0)
        for (int slot = 0; slot < Schema::kFieldSlots; ++slot) {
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
    // At least 1 for the active cycle; zero-sized cycles count as unlimited, which avoids dividing
    // by zero.
    const size_t affordable = cycleBytes == 0 ? SIZE_MAX : std::max<size_t>(budgetBytes / cycleBytes, 1);

    std::vector<int32_t> cycles{activeCycle};
    auto add = [&](int64_t cycle) {
        if (cycle >= 0 && cycle <= lastCycle && cycles.size() < affordable)
            cycles.push_back(static_cast<int32_t>(cycle));
    };
    for (int ahead = 1; ahead <= kMaxCyclesAhead; ++ahead)
        add(int64_t{activeCycle} + int64_t{step} * ahead);
    // Added last, so a tight budget drops it first: from cycle 5 going forward with room for
    // three, the plan is 5, 6, 7.
    add(int64_t{activeCycle} - step);
    return cycles;
}

std::vector<FrameKey> NextRequests(const std::vector<std::vector<FrameKey>>& plannedCycles,
                                   const std::function<bool(const FrameKey&)>& isCached,
                                   const std::set<FrameKey>& inFlight, size_t staleLimit)
{
    std::set<FrameKey> wanted;
    for (const auto& cycle : plannedCycles)
        wanted.insert(cycle.begin(), cycle.end());
    const size_t stale = static_cast<size_t>(
        std::count_if(inFlight.begin(), inFlight.end(), [&](const FrameKey& key) { return wanted.count(key) == 0; }));
    if (stale >= staleLimit)
        return {};

    for (const auto& cycle : plannedCycles) {
        std::vector<FrameKey> missing;
        bool complete = true;
        for (const FrameKey& key : cycle) {
            if (isCached(key))
                continue;
            complete = false;
            if (inFlight.count(key) == 0)
                missing.push_back(key);
        }
        // Returns even when missing is empty: a cycle whose remaining frames are all in flight
        // still holds back the later ones.
        if (!complete)
            return missing;
    }
    return {};
}

} // namespace Video
