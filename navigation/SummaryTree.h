// A tree of per-range summaries over a row of cycles, each with state bits and a heat: the bits any
// cycle of a range has and its highest heat in logarithmic time, and the nearest cycle with a given
// bit, so that drawing the timeline costs the columns on screen and a jump costs the depth of the
// tree, not the cycles of the clip.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <vector>

namespace Navigation {

// The state bits of one cycle (navigation/CycleStates.h names them).
using CycleBits = uint16_t;

// What a range of cycles holds: every bit any of them has, and the highest heat.
struct CycleSummary {
    CycleBits flags = 0;
    float heat = 0.0f;
};

class SummaryTree {
public:
    // The tree over these cycles (flags and heat of equal length), replacing any before.
    void Build(const std::vector<CycleBits>& flags, const std::vector<float>& heat);
    // One cycle's state changed: updates the summaries above it.
    void Set(int64_t cycle, CycleBits flags, float heat);

    // Cycles first to end − 1 (clamped to the row); empty ranges give an empty summary.
    CycleSummary Summary(int64_t first, int64_t end) const;
    // The first cycle at or after from (the last at or before to) with any of the bits of mask.
    std::optional<int64_t> FirstWith(int64_t from, CycleBits mask) const;
    std::optional<int64_t> LastWith(int64_t to, CycleBits mask) const;

private:
    // The first (last) leaf at or after from (at or before to) with a bit of mask, in the subtree of
    // node, which covers leaves lo to hi − 1.
    std::optional<int64_t> FindFirst(size_t node, int64_t lo, int64_t hi, int64_t from, CycleBits mask) const;
    std::optional<int64_t> FindLast(size_t node, int64_t lo, int64_t hi, int64_t to, CycleBits mask) const;
    void Join(size_t node);

    int64_t m_Cycles = 0;
    // Leaves at m_Leaves + cycle (a power of two, the padding empty), node i summarising nodes 2i and
    // 2i + 1.
    size_t m_Leaves = 1;
    std::vector<CycleBits> m_Flags = std::vector<CycleBits>(2, 0);
    std::vector<float> m_Heat = std::vector<float>(2, 0.0f);
};

} // namespace Navigation
