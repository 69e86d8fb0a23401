// The summary tree over the cycles: building it, updating one leaf, and its range and search queries.
#include "navigation/SummaryTree.h"

#include <algorithm>

namespace Navigation {

// Keeps a binary tree in two parallel arrays, where a parent holds the OR of its children's bits
// and the larger of their heats. Build fills the leaves and joins upward, and Set repairs one
// leaf's path to the root at node 1. Summary combines a few nodes that exactly cover a range,
// while the searches descend from the root and skip subtrees without a wanted bit.
void SummaryTree::Join(size_t node)
{
    m_Flags[node] = static_cast<CycleBits>(m_Flags[2 * node] | m_Flags[2 * node + 1]);
    m_Heat[node] = std::max(m_Heat[2 * node], m_Heat[2 * node + 1]);
}

void SummaryTree::Build(const std::vector<CycleBits>& flags, const std::vector<float>& heat)
{
    m_Cycles = static_cast<int64_t>(flags.size());
    m_Leaves = 1;
    // Five cycles get eight leaves and arrays of sixteen, with slot 0 unused. An empty row still
    // gets one leaf.
    while (m_Leaves < flags.size())
        m_Leaves *= 2;
    m_Flags.assign(2 * m_Leaves, 0);
    m_Heat.assign(2 * m_Leaves, 0.0f);
    std::copy(flags.begin(), flags.end(), m_Flags.begin() + static_cast<std::ptrdiff_t>(m_Leaves));
    std::copy(heat.begin(), heat.end(), m_Heat.begin() + static_cast<std::ptrdiff_t>(m_Leaves));
    // Counts down so that both children are final before their parent is joined.
    for (size_t node = m_Leaves - 1; node >= 1; --node)
        Join(node);
}

void SummaryTree::Set(int64_t cycle, CycleBits flags, float heat)
{
    // The cycle must lie inside the row, as the index is not checked.
    size_t node = static_cast<size_t>(cycle) + m_Leaves;
    m_Flags[node] = flags;
    m_Heat[node] = heat;
    for (node >>= 1; node >= 1; node >>= 1)
        Join(node);
}

CycleSummary SummaryTree::Summary(int64_t first, int64_t end) const
{
    CycleSummary summary;
    size_t lo = static_cast<size_t>(std::max<int64_t>(0, first)) + m_Leaves;
    size_t hi = static_cast<size_t>(std::clamp<int64_t>(end, 0, m_Cycles)) + m_Leaves;
    while (lo < hi) {
        // An odd lo is a right child whose parent would also cover the cycle before the range, so
        // it is taken alone; an odd hi is treated likewise. With eight leaves, cycles 1 to 3 take
        // node 9, then node 5.
        if (lo & 1) {
            summary.flags |= m_Flags[lo];
            summary.heat = std::max(summary.heat, m_Heat[lo]);
            ++lo;
        }
        if (hi & 1) {
            --hi;
            summary.flags |= m_Flags[hi];
            summary.heat = std::max(summary.heat, m_Heat[hi]);
        }
        lo >>= 1;
        hi >>= 1;
    }
    return summary;
}

std::optional<int64_t> SummaryTree::FindFirst(size_t node, int64_t lo, int64_t hi, int64_t from, CycleBits mask) const
{
    if (hi <= from || (m_Flags[node] & mask) == 0)
        return std::nullopt;
    if (hi - lo == 1)
        return lo;
    const int64_t mid = (lo + hi) / 2;
    // The left half goes first to find the lowest cycle. It can fail although its bits match, when
    // the matching cycles lie before from, so the right half must still be tried.
    if (std::optional<int64_t> found = FindFirst(2 * node, lo, mid, from, mask))
        return found;
    return FindFirst(2 * node + 1, mid, hi, from, mask);
}

std::optional<int64_t> SummaryTree::FindLast(size_t node, int64_t lo, int64_t hi, int64_t to, CycleBits mask) const
{
    if (lo > to || (m_Flags[node] & mask) == 0)
        return std::nullopt;
    if (hi - lo == 1)
        return lo;
    const int64_t mid = (lo + hi) / 2;
    if (std::optional<int64_t> found = FindLast(2 * node + 1, mid, hi, to, mask))
        return found;
    return FindLast(2 * node, lo, mid, to, mask);
}

std::optional<int64_t> SummaryTree::FirstWith(int64_t from, CycleBits mask) const
{
    if (m_Cycles == 0)
        return std::nullopt;
    // A from past the row finds nothing, because padding leaves have no bits.
    return FindFirst(1, 0, static_cast<int64_t>(m_Leaves), std::max<int64_t>(0, from), mask);
}

std::optional<int64_t> SummaryTree::LastWith(int64_t to, CycleBits mask) const
{
    if (m_Cycles == 0 || to < 0)
        return std::nullopt;
    return FindLast(1, 0, static_cast<int64_t>(m_Leaves), std::min(to, m_Cycles - 1), mask);
}

} // namespace Navigation
