#include "video/FrameRequests.h"

#include <algorithm>

#include "project/Schema.h"

namespace Video {

uint64_t Generations::Renew(Clip clip)
{
    return m_Current[static_cast<size_t>(clip)] = ++m_Counter;
}

void PictureCache::Insert(const FrameKey& key, std::shared_ptr<const Picture> picture)
{
    if (const auto found = m_Index.find(key); found != m_Index.end())
        Erase(found->second);
    m_Bytes += picture->Bytes();
    m_Entries.push_front({key, std::move(picture)});
    m_Index[key] = m_Entries.begin();
    while (m_Bytes > m_Budget && m_Entries.size() > 1)
        Erase(std::prev(m_Entries.end()));
}

std::shared_ptr<const Picture> PictureCache::Find(const FrameKey& key)
{
    const auto found = m_Index.find(key);
    if (found == m_Index.end())
        return nullptr;
    m_Entries.splice(m_Entries.begin(), m_Entries, found->second);
    return found->second->picture;
}

void PictureCache::Touch(const FrameKey& key)
{
    if (const auto found = m_Index.find(key); found != m_Index.end())
        m_Entries.splice(m_Entries.begin(), m_Entries, found->second);
}

void PictureCache::DropStale(const Generations& generations)
{
    for (auto entry = m_Entries.begin(); entry != m_Entries.end();) {
        const auto next = std::next(entry);
        if (!generations.IsCurrent(entry->key))
            Erase(entry);
        entry = next;
    }
}

void PictureCache::Erase(std::list<Entry>::iterator entry)
{
    m_Bytes -= entry->picture->Bytes();
    m_Index.erase(entry->key);
    m_Entries.erase(entry);
}

std::vector<FrameKey> FramesOfCycle(int32_t cycle, const ClipsInView& clips)
{
    std::vector<FrameKey> frames;
    if (clips.fieldGeneration != 0)
        for (int slot = 0; slot < Schema::kFieldSlots; ++slot) {
            const int64_t field = int64_t{Schema::kFieldsPerCycle} * cycle + slot;
            if (field >= 0 && field < clips.fieldCount)
                frames.push_back({clips.fieldGeneration, Clip::Fields, static_cast<int32_t>(field)});
        }
    if (clips.outputGeneration != 0)
        for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k) {
            const int64_t frame = int64_t{Schema::kOutputFramesPerCycle} * cycle + k;
            if (frame >= 0 && frame < clips.outputFrameCount)
                frames.push_back({clips.outputGeneration, Clip::Output, static_cast<int32_t>(frame)});
        }
    return frames;
}

std::vector<int32_t> PlanCycles(int32_t activeCycle, int direction, const ClipsInView& clips, size_t budgetBytes)
{
    const int32_t lastCycle = clips.fieldCount / Schema::kFieldsPerCycle;
    const int step = direction < 0 ? -1 : 1;
    const size_t cycleBytes =
        Schema::kFieldSlots * clips.fieldBytes + Schema::kOutputFramesPerCycle * clips.outputBytes;
    const size_t affordable = cycleBytes == 0 ? SIZE_MAX : std::max<size_t>(budgetBytes / cycleBytes, 1);

    std::vector<int32_t> cycles{activeCycle};
    auto add = [&](int64_t cycle) {
        if (cycle >= 0 && cycle <= lastCycle && cycles.size() < affordable)
            cycles.push_back(static_cast<int32_t>(cycle));
    };
    for (int ahead = 1; ahead <= kMaxCyclesAhead; ++ahead)
        add(int64_t{activeCycle} + int64_t{step} * ahead);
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
        if (!complete)
            return missing;
    }
    return {};
}

} // namespace Video
