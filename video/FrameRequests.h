// The rules of the asynchronous frame requests, over plain values: which results are still current
// (generations), which decoded pictures are kept (an LRU cache within a memory budget), and which frames
// to ask for next (the visible cycle, then the cycles ahead in the direction of travel and one behind).
#pragma once

#include <algorithm>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <list>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <vector>

#include "project/Ranges.h"

namespace Video {

enum class Clip : uint8_t { Fields, Output };

// One frame of one clip as it was when requested. A load makes new generations for both clips, a
// rebuild for the output clip, so a result that names an older generation belongs to a node that has
// been replaced and must not be shown.
struct FrameKey {
    uint64_t generation = 0;
    Clip clip = Clip::Fields;
    int32_t frame = 0;

    bool operator==(const FrameKey& other) const
    {
        return generation == other.generation && clip == other.clip && frame == other.frame;
    }
    bool operator!=(const FrameKey& other) const { return !(*this == other); }
    bool operator<(const FrameKey& other) const
    {
        if (generation != other.generation)
            return generation < other.generation;
        if (clip != other.clip)
            return clip < other.clip;
        return frame < other.frame;
    }
};

// The current generation of each clip. Generation 0 is never current: a clip that was never made has
// no frames to show.
class Generations {
public:
    // A new generation for the clip, from one counter shared by both clips, so that no two nodes ever
    // share one.
    uint64_t Renew(Clip clip);
    uint64_t Current(Clip clip) const { return m_Current[static_cast<size_t>(clip)]; }
    bool IsCurrent(const FrameKey& key) const { return key.generation != 0 && key.generation == Current(key.clip); }

private:
    uint64_t m_Counter = 0;
    uint64_t m_Current[2] = {0, 0};
};

// Pictures by key, least recently used first out once the pictures' bytes pass the budget or their
// number passes kMaxCachedPictures. The picture inserted last always stays, also when it alone is
// larger than the budget. A picture is
// whatever the display keeps of a decoded frame (for the window, a texture); all the cache asks of it
// is its size, Bytes().
// Each picture is a texture of its own, and devices bound how many objects exist at once (some allow
// 4,096 memory allocations): a clip of small frames would pass that long before the byte budget.
// Sixty cycles' worth is ten times the prefetch window.
constexpr size_t kMaxCachedPictures = 900;

template <class Picture>
class PictureCache {
public:
    explicit PictureCache(size_t budgetBytes) : m_Budget(budgetBytes) {}

    void Insert(const FrameKey& key, std::shared_ptr<const Picture> picture)
    {
        if (const auto found = m_Index.find(key); found != m_Index.end())
            Erase(found->second);
        m_Bytes += picture->Bytes();
        m_Entries.push_front({key, std::move(picture)});
        m_Index[key] = m_Entries.begin();
        MakeRoom();
    }
    // Pictures held elsewhere (memory that frames on their way are packed into) share the budget:
    // the least recently used pictures go until the cache and those bytes fit in it, but the cache
    // keeps at least `keep` bytes (what the prefetch window needs, or its own pictures would be
    // asked for again and again). The budget the window is planned with stays as it is.
    void ShareBudget(size_t elsewhereBytes, size_t keep)
    {
        m_Elsewhere = elsewhereBytes;
        m_Keep = keep;
        MakeRoom();
    }
    // The picture, marked as just used; null when it is not cached.
    std::shared_ptr<const Picture> Find(const FrameKey& key)
    {
        const auto found = m_Index.find(key);
        if (found == m_Index.end())
            return nullptr;
        m_Entries.splice(m_Entries.begin(), m_Entries, found->second);
        return found->second->picture;
    }
    bool Contains(const FrameKey& key) const { return m_Index.count(key) == 1; }
    // Marks the picture as just used, if it is cached.
    void Touch(const FrameKey& key)
    {
        if (const auto found = m_Index.find(key); found != m_Index.end())
            m_Entries.splice(m_Entries.begin(), m_Entries, found->second);
    }
    // Removes every picture whose generation is no longer current.
    void DropStale(const Generations& generations)
    {
        for (auto entry = m_Entries.begin(); entry != m_Entries.end();) {
            const auto next = std::next(entry);
            if (!generations.IsCurrent(entry->key))
                Erase(entry);
            entry = next;
        }
    }

    // Raises the budget to at least `minimum` (never lowers it).
    void EnsureBudget(size_t minimum) { m_Budget = std::max(m_Budget, minimum); }

    size_t Bytes() const { return m_Bytes; }
    size_t Count() const { return m_Index.size(); }
    size_t Budget() const { return m_Budget; }

private:
    struct Entry {
        FrameKey key;
        std::shared_ptr<const Picture> picture;
    };
    void MakeRoom()
    {
        const size_t room = std::max(m_Keep, m_Budget > m_Elsewhere ? m_Budget - m_Elsewhere : 0);
        while ((m_Bytes > room || m_Entries.size() > kMaxCachedPictures) && m_Entries.size() > 1)
            Erase(std::prev(m_Entries.end()));
    }
    void Erase(typename std::list<Entry>::iterator entry)
    {
        m_Bytes -= entry->picture->Bytes();
        m_Index.erase(entry->key);
        m_Entries.erase(entry);
    }

    size_t m_Budget;
    size_t m_Elsewhere = 0;
    size_t m_Keep = 0;
    size_t m_Bytes = 0;
    std::list<Entry> m_Entries; // most recently used first
    std::map<FrameKey, typename std::list<Entry>::iterator> m_Index;
};

// 512 MiB: the visible cycle, one behind and four ahead at 1920 × 1080.
constexpr size_t kDefaultPictureBudget = size_t{512} << 20;
// The core's own frame cache is capped at a quarter of the picture budget (128 MiB by default; set
// through the core's API once the script has run, and only ever lowered): the cycles the window keeps
// are in the picture cache already, so the core needs only what the frames of a few cycles share
// (each source frame gives fields and output frames). Left at a core's default (4 GiB for
// VapourSynth) it would grow to gigabytes as the window steps through a film.
constexpr int64_t kCoreFrameCacheBytes = static_cast<int64_t>(kDefaultPictureBudget / 4);
// Prefetching stops this far ahead, whatever the budget allows: further cycles are rarely reached
// before the user stops, and each one costs the core a cycle's worth of work.
constexpr int kMaxCyclesAhead = 4;

// The clips as the request planning sees them.
struct ClipsInView {
    uint64_t fieldGeneration = 0;  // 0: no field clip
    int32_t fieldCount = 0;
    uint64_t outputGeneration = 0; // 0: no output clip
    int32_t outputFrameCount = 0;
    size_t fieldBytes = 0;         // of one field picture
    size_t outputBytes = 0;        // of one output picture
    Project::RangeSet outputVideoCycles; // the cycles whose five frames the output clip holds
};

// The output frame that slot k of cycle's output strip shows; -1 past the cycle's frames (a film
// cycle has four, a video cycle five).
int64_t OutputFrameOfSlot(const Project::RangeSet& videoCycles, int32_t cycle, int k);

// The frames cycle c shows, each only when it lies inside its clip: its output frames (4c to 4c + 3
// in an all-film clip), then fields 10c to 10c + 10. The output frames come first because they take the core longest (each
// weaves two fields and converts a whole frame), so asked for first they are ready sooner.
std::vector<FrameKey> FramesOfCycle(int32_t cycle, const ClipsInView& clips);

// The cycles whose pictures should be at hand, most wanted first: the active cycle, then the cycles
// ahead in the direction of travel (+1 or -1), then the one behind; only cycles 0 to fieldCount / 10,
// and only as many as the budget holds at the bytes of a whole cycle (the active one always).
std::vector<int32_t> PlanCycles(int32_t activeCycle, int direction, const ClipsInView& clips, size_t budgetBytes);

// The frames to request now. plannedCycles holds the planned cycles' frames in plan order, the active
// cycle first; awaited the frames of the cycle the view waits for, the last one that was active while
// requests of it were in flight (empty for none). Cycles are fetched one at a time:
// - While requests of the awaited cycle are in flight and it is no longer the active one (a key held,
//   or pressed faster than the core delivers), nothing is requested: the core finishes that cycle,
//   the view shows it whole, and the active cycle is asked for next. Requests for several cycles at
//   once would share the core and complete none of them before the next key.
// - Otherwise the first planned cycle that is not wholly cached gets requests for its frames that are
//   neither cached nor in flight, and no later cycle is asked for before it is complete. The active
//   cycle's requests go whatever else is in flight: prefetches for cycles the user jumped away from
//   cannot be taken back from a core, but nothing waits for them. A later cycle's wait while
//   staleLimit or more requests are in flight for frames no planned cycle wants, so that they never
//   pile up.
std::vector<FrameKey> NextRequests(const std::vector<std::vector<FrameKey>>& plannedCycles,
                                   const std::function<bool(const FrameKey&)>& isCached,
                                   const std::set<FrameKey>& inFlight, const std::vector<FrameKey>& awaited,
                                   size_t staleLimit);

// The cycle a strip (the field slots or the output slots) shows: the active cycle once all its frames
// of that strip are at hand, else the awaited cycle once all of its are (drawn dimmed, since they are
// not the active cycle's), else the cycle it shows now (-1: none). A strip never mixes two cycles'
// pictures, so a view that is not complete never looks current.
int32_t CycleToShow(int32_t activeCycle, std::optional<int32_t> awaitedCycle, int32_t shownCycle,
                    const std::function<bool(int32_t)>& isComplete);

// The cycles whose arrivals are worth a frame of the window: those the view shows or waits for. The
// UI thread sets them, the core's threads that deliver frames ask; both bounds change together.
class VisibleCycles {
public:
    // The output frames of those cycles are found through the output clip's video cycles.
    void Set(int32_t first, int32_t last, const Project::RangeSet& outputVideoCycles = {});
    // Whether the frame belongs to a cycle from first to last (a cycle's field slots end with the next
    // cycle's first field).
    bool Contains(const FrameKey& key) const;

private:
    std::atomic<uint64_t> m_Bounds{0};
    std::atomic<uint64_t> m_OutputBounds{0}; // first and last output frame
};

} // namespace Video
