// The per-cycle state store: each cycle's flags from the document, kept up to date from the fields
// an edit touched.
#include "navigation/CycleStates.h"

#include <algorithm>
#include <array>
#include <atomic>
#include <unordered_map>

#include "navigation/ClipGeometry.h"
#include "project/FrameRule.h"
#include "project/ProjectDocument.h"
#include "project/ReviewedCycles.h"
#include "project/Schema.h"

namespace Navigation {
namespace {

// The bits the cadence analysis gives, and those the measure of the output gives, which the
// document's edits leave as they are.
constexpr CycleBits kAnalysisFlags = kSuspect | kVideo;
constexpr CycleBits kMeasuredFlags = kAnalysisFlags | kCombedOutput;

constexpr int64_t kFields = Schema::kFieldsPerCycle;
constexpr int kFrames = Schema::kOutputFramesPerCycle;
// A field whose entry is not a valid code counts as edited and goes into no frame.
int CodeOf(const nlohmann::json& document, int64_t field)
{
    return Project::ActionCode(document, static_cast<int>(field)).value_or(Project::kNoCode);
}

// The field that begins the scene holding field: the last scene change at or before it, or 0.
int64_t SceneStart(const std::vector<int64_t>& sceneChanges, int64_t field)
{
    const auto after = std::upper_bound(sceneChanges.begin(), sceneChanges.end(), field);
    return after == sceneChanges.begin() ? 0 : *(after - 1);
}

// A scene's first cycle is the first one whose first field lies in it: a cycle belongs to the scene
// that holds its first field.
int64_t FirstCycleOfSceneAt(const std::vector<int64_t>& sceneChanges, int64_t cycle)
{
    const int64_t start = SceneStart(sceneChanges, cycle * kFields);
    // Rounds up: with 10 fields to a cycle and a change at field 23, cycle 2 starts at field 20 in
    // the old scene, so the new one begins with cycle 3 (32 / 10). The result never lies after the
    // cycle asked for.
    return (start + kFields - 1) / kFields;
}

// Whether one of the cycle's output frames has no pair of fields to weave under the frame rule.
bool HasFrameWithoutMatch(const Project::CycleCodes& cycle)
{
    const Project::CycleFrames frames = Project::FramesOfCycle(cycle);
    for (int k = 0; k < Project::FrameCountOfCycle(cycle); ++k)
        if (!Project::HasMatch(frames[static_cast<size_t>(k)]))
            return true;
    return false;
}

// Whether two fields of one parity are put into one output frame (the next cycle's first field, at an
// even position, into frame 3 by code 9).
bool HasParityConflict(const Project::CycleCodes& cycle)
{
    std::array<std::array<int, 2>, kFrames> byParity{};
    for (int position = 0; position < cycle.fieldsInClip; ++position) {
        const int code = cycle.codes[static_cast<size_t>(position)];
        if (Schema::IsFrameCode(code))
            ++byParity[static_cast<size_t>(Schema::OutputFrameOfCode(code))][static_cast<size_t>(position % 2)];
    }
    if (cycle.codes[Schema::kNextCycleSlot] == Schema::kNextCycleFrame3Code)
        ++byParity[kFrames - 1][0];
    for (const auto& frame : byParity)
        if (frame[0] > 1 || frame[1] > 1)
            return true;
    return false;
}

} // namespace

std::vector<int64_t> ReadSceneChanges(const nlohmann::json& document, int64_t fieldCount)
{
    std::vector<int64_t> fields;
    if (!document.is_object())
        return fields;
    const auto member = document.find(Schema::kSceneChangesKey);
    if (member == document.end() || !member->is_array())
        return fields;
    for (const nlohmann::json& entry : *member) {
        if (!entry.is_number())
            continue;
        const double value = entry.get<double>();
        // 30.0 passes, 30.5 does not. The bounds come first, because casting a NaN or a value too
        // large for int64_t is undefined.
        if (value >= 0.0 && value < static_cast<double>(fieldCount) && value == static_cast<double>(static_cast<int64_t>(value)))
            fields.push_back(static_cast<int64_t>(value));
    }
    // The binary searches on this list need it sorted, and unique removes only neighbours, so
    // sorting comes first.
    std::sort(fields.begin(), fields.end());
    fields.erase(std::unique(fields.begin(), fields.end()), fields.end());
    return fields;
}

namespace {

constexpr int kBitsPerCode = 4;
constexpr Pattern kCodeMask = (Pattern{1} << kBitsPerCode) - 1;
constexpr int kPresentShift = kBitsPerCode * kFields;

int PresentFields(Pattern pattern)
{
    return static_cast<int>(pattern >> kPresentShift);
}

// The bits of a cycle's own entries (its codes, the next cycle's first field, its scene changes and
// its reviewed mark), without kOffPattern, which needs its scene; and its pattern.
std::pair<CycleBits, Pattern> OwnFacts(const nlohmann::json& document, int64_t fieldCount, int64_t cycle,
                                       const std::vector<int64_t>& sceneChanges, const std::vector<int64_t>& reviewed)
{
    const int64_t begin = cycle * kFields;
    const int64_t present = std::min(kFields, fieldCount - begin);

    CycleBits flags = 0;
    Project::CycleCodes codes;
    codes.codes.fill(Project::kNoCode);
    codes.fieldsInClip = static_cast<int>(present);
    for (int64_t i = 0; i < present; ++i) {
        codes.codes[static_cast<size_t>(i)] = CodeOf(document, begin + i);
        if (codes.codes[static_cast<size_t>(i)] != Project::DefaultActionCode(static_cast<int>(begin + i)))
            flags |= kEdited;
    }
    if (begin + kFields < fieldCount)
        codes.codes[Schema::kNextCycleSlot] = CodeOf(document, begin + kFields);
    if (HasFrameWithoutMatch(codes))
        flags |= kNoMatch;
    if (HasParityConflict(codes))
        flags |= kConflict;

    const auto scene = std::lower_bound(sceneChanges.begin(), sceneChanges.end(), begin);
    if (scene != sceneChanges.end() && *scene < begin + present)
        flags |= kSceneChange;
    if (std::binary_search(reviewed.begin(), reviewed.end(), cycle))
        flags |= kReviewed;
    return {flags, PatternOf(codes)};
}

} // namespace

Pattern PatternOf(const Project::CycleCodes& codes)
{
    Pattern pattern = 0;
    for (int i = 0; i < std::min(codes.fieldsInClip, Schema::kFieldsPerCycle); ++i) {
        const int code = codes.codes[static_cast<size_t>(i)];
        const Pattern packed = code >= 0 && code <= Schema::kHighestCode ? static_cast<Pattern>(code) : kCodeMask;
        pattern |= packed << (kBitsPerCode * i);
    }
    return pattern | Pattern{static_cast<uint64_t>(codes.fieldsInClip)} << kPresentShift;
}

bool FollowsPattern(Pattern cycle, Pattern dominant)
{
    const int compared = std::min(PresentFields(cycle), PresentFields(dominant));
    const Pattern mask = (Pattern{1} << (kBitsPerCode * compared)) - 1;
    return (cycle & mask) == (dominant & mask);
}

Pattern DominantPattern(const Pattern* first, const Pattern* end)
{
    if (first == end)
        return 0;
    struct Votes {
        int64_t count = 0;
        int64_t firstSeen = 0;
    };
    std::unordered_map<Pattern, Votes> votes;
    Pattern best = *first;
    Votes bestVotes;
    for (const Pattern* at = first; at != end; ++at) {
        if (PresentFields(*at) != kFields)
            continue;
        Votes& entry = votes[*at];
        if (entry.count == 0)
            entry.firstSeen = at - first;
        ++entry.count;
        if (entry.count > bestVotes.count || (entry.count == bestVotes.count && entry.firstSeen < bestVotes.firstSeen)) {
            best = *at;
            bestVotes = entry;
        }
    }
    return best;
}

void CycleStates::Rebuild(const nlohmann::json& document, int64_t fieldCount)
{
    // One counter for every store, so that a store made anew cannot repeat another's number.
    static std::atomic<uint64_t> lastGeneration{0};
    m_Generation = ++lastGeneration;
    m_FieldCount = std::max<int64_t>(0, fieldCount);
    m_SceneChanges = ReadSceneChanges(document, m_FieldCount);
    const int64_t cycles = Navigation::CycleCount(m_FieldCount);
    m_Reviewed = Project::ReviewedCycles(document, cycles);
    const auto size = static_cast<size_t>(cycles);
    m_Own.assign(size, 0);
    m_Patterns.assign(size, 0);
    m_Dominant.assign(size, 0);
    m_Flags.assign(size, 0);
    m_Heat.assign(size, 0.0f);
    m_NeedsALookCount = 0;
    for (int64_t cycle = 0; cycle < cycles; ++cycle)
        ReadCycle(document, cycle);
    for (int64_t cycle = 0; cycle < cycles;) {
        const std::pair<int64_t, int64_t> scene = SceneCycles(cycle);
        const Pattern dominant = DominantPattern(m_Patterns.data() + scene.first, m_Patterns.data() + scene.second + 1);
        for (int64_t c = scene.first; c <= scene.second; ++c) {
            m_Dominant[static_cast<size_t>(c)] = dominant;
            Assign(c, Compose(c, dominant, 0));
        }
        cycle = scene.second + 1;
    }
    m_Tree.Build(m_Flags, m_Heat);
}

void CycleStates::ReadCycle(const nlohmann::json& document, int64_t cycle)
{
    const auto [own, pattern] = OwnFacts(document, m_FieldCount, cycle, m_SceneChanges, m_Reviewed);
    m_Own[static_cast<size_t>(cycle)] = own;
    m_Patterns[static_cast<size_t>(cycle)] = pattern;
}

CycleBits CycleStates::Compose(int64_t cycle, Pattern dominant, CycleBits analysis) const
{
    CycleBits flags = m_Own[static_cast<size_t>(cycle)] | (analysis & kMeasuredFlags);
    if (!FollowsPattern(m_Patterns[static_cast<size_t>(cycle)], dominant))
        flags |= kEdited | kOffPattern;
    if (NeedsALook(flags))
        flags |= kNeedsALook;
    return flags;
}

bool CycleStates::Assign(int64_t cycle, CycleBits flags)
{
    CycleBits& stored = m_Flags[static_cast<size_t>(cycle)];
    if (stored == flags)
        return false;
    m_NeedsALookCount += ((flags & kNeedsALook) != 0) - ((stored & kNeedsALook) != 0);
    stored = flags;
    return true;
}

std::pair<int64_t, int64_t> CycleStates::SceneCycles(int64_t cycle) const
{
    // With 10 fields to a cycle and changes at 23 and 50, cycle 3 gives {3, 4}: 23 rounds up to
    // cycle 3, and (50 - 1) / 10 is 4. Cycle 2 starts at field 20 and ends the scene before, {0,
    // 2}.
    const int64_t first = FirstCycleOfSceneAt(m_SceneChanges, cycle);
    const auto next = std::upper_bound(m_SceneChanges.begin(), m_SceneChanges.end(), cycle * kFields);
    const int64_t end = next == m_SceneChanges.end() ? m_FieldCount : *next;
    // The last cycle whose first field lies before the next scene starts.
    return {first, std::min(CycleCount() - 1, (end - 1) / kFields)};
}

void CycleStates::Update(const nlohmann::json& document, const std::vector<Project::FieldRange>& changedFields)
{
    const int64_t cycles = CycleCount();
    std::vector<std::pair<int64_t, int64_t>> ranges;
    // Whether some scene's cycles or patterns may have changed, so that its dominant pattern is
    // counted again; an edit of marks alone (scene changes inside a cycle aside) leaves it.
    bool recount = false;

    // A scene change added or removed moves the scene bounds between its neighbours: every cycle from
    // the boundary before it to the one after it may belong to another scene now.
    std::vector<int64_t> scenes = ReadSceneChanges(document, m_FieldCount);
    if (scenes != m_SceneChanges) {
        std::vector<int64_t> changed;
        std::set_symmetric_difference(scenes.begin(), scenes.end(), m_SceneChanges.begin(), m_SceneChanges.end(),
                                      std::back_inserter(changed));
        std::vector<int64_t> bounds;
        std::set_union(scenes.begin(), scenes.end(), m_SceneChanges.begin(), m_SceneChanges.end(),
                       std::back_inserter(bounds));
        for (const int64_t field : changed) {
            const auto at = std::lower_bound(bounds.begin(), bounds.end(), field);
            const int64_t from = at == bounds.begin() ? 0 : *(at - 1);
            const int64_t to = at + 1 == bounds.end() ? m_FieldCount : *(at + 1);
            ranges.emplace_back(from / kFields, (to - 1) / kFields);
        }
        m_SceneChanges = std::move(scenes);
        recount = true;
    }
    m_Reviewed = Project::ReviewedCycles(document, cycles);

    for (const Project::FieldRange& range : changedFields) {
        const int64_t begin = std::max<int64_t>(0, range.begin);
        const int64_t end = std::min(m_FieldCount, range.end);
        if (begin >= end)
            continue;
        const int64_t firstCycle = begin / kFields;
        // The first field of a cycle also completes output frame 3 of the cycle before it (code 9).
        ranges.emplace_back(begin % kFields == 0 && firstCycle > 0 ? firstCycle - 1 : firstCycle, (end - 1) / kFields);
    }

    std::sort(ranges.begin(), ranges.end());
    std::vector<std::pair<int64_t, int64_t>> merged;
    for (const auto& range : ranges) {
        const int64_t first = std::max<int64_t>(0, range.first);
        const int64_t last = std::min(cycles - 1, range.second);
        if (first > last)
            continue;
        if (!merged.empty() && first <= merged.back().second + 1)
            merged.back().second = std::max(merged.back().second, last);
        else
            merged.emplace_back(first, last);
    }
    for (const auto& range : merged) {
        for (int64_t cycle = range.first; cycle <= range.second; ++cycle) {
            const Pattern before = m_Patterns[static_cast<size_t>(cycle)];
            ReadCycle(document, cycle);
            recount |= m_Patterns[static_cast<size_t>(cycle)] != before;
        }
    }

    // Each scene that holds a cycle read again: its dominant pattern, and the cycles whose bits change.
    std::vector<int64_t> changedCycles;
    const auto recompose = [&](int64_t cycle) {
        if (Assign(cycle, Compose(cycle, m_Dominant[static_cast<size_t>(cycle)], m_Flags[static_cast<size_t>(cycle)])))
            changedCycles.push_back(cycle);
    };
    int64_t scenesDoneTo = -1;
    for (const auto& range : merged) {
        for (int64_t cycle = std::max(range.first, scenesDoneTo + 1); cycle <= range.second;) {
            const std::pair<int64_t, int64_t> scene = SceneCycles(cycle);
            const Pattern dominant = recount ? DominantPattern(m_Patterns.data() + scene.first,
                                                               m_Patterns.data() + scene.second + 1)
                                             : m_Dominant[static_cast<size_t>(scene.first)];
            if (dominant != m_Dominant[static_cast<size_t>(scene.first)] || recount) {
                for (int64_t c = scene.first; c <= scene.second; ++c) {
                    m_Dominant[static_cast<size_t>(c)] = dominant;
                    recompose(c);
                }
            } else {
                for (int64_t c = cycle; c <= std::min(range.second, scene.second); ++c)
                    recompose(c);
            }
            scenesDoneTo = recount ? scene.second : std::min(range.second, scene.second);
            cycle = scenesDoneTo + 1;
        }
    }
    // Past a few leaves per node it is cheaper to build the whole tree again than to walk up from each.
    if (static_cast<int64_t>(changedCycles.size()) * 16 > cycles) {
        m_Tree.Build(m_Flags, m_Heat);
        return;
    }
    for (const int64_t cycle : changedCycles)
        Store(cycle);
}

CycleBits CycleStates::Flags(int64_t cycle) const
{
    return cycle >= 0 && cycle < CycleCount() ? m_Flags[static_cast<size_t>(cycle)] : 0;
}

float CycleStates::Heat(int64_t cycle) const
{
    return cycle >= 0 && cycle < CycleCount() ? m_Heat[static_cast<size_t>(cycle)] : 0.0f;
}

CycleSummary CycleStates::Summary(int64_t first, int64_t end) const
{
    return m_Tree.Summary(first, end);
}

std::optional<int64_t> CycleStates::NextWith(int64_t cycle, CycleBits mask) const
{
    return m_Tree.FirstWith(cycle + 1, mask);
}

std::optional<int64_t> CycleStates::PreviousWith(int64_t cycle, CycleBits mask) const
{
    return m_Tree.LastWith(cycle - 1, mask);
}

void CycleStates::SetAnalysisFlag(int64_t cycle, CycleBits flag, bool on)
{
    if (cycle < 0 || cycle >= CycleCount())
        return;
    const CycleBits flags = m_Flags[static_cast<size_t>(cycle)];
    const CycleBits analysis = on ? flags | flag : flags & ~flag;
    if (Assign(cycle, Compose(cycle, m_Dominant[static_cast<size_t>(cycle)], static_cast<CycleBits>(analysis))))
        Store(cycle);
}

void CycleStates::SetSuspect(int64_t cycle, bool suspect)
{
    SetAnalysisFlag(cycle, kSuspect, suspect);
}

void CycleStates::SetVideo(int64_t cycle, bool video)
{
    SetAnalysisFlag(cycle, kVideo, video);
}

void CycleStates::SetCombedOutput(int64_t cycle, bool combed)
{
    SetAnalysisFlag(cycle, kCombedOutput, combed);
}

void CycleStates::SetHeat(int64_t cycle, float heat)
{
    if (cycle < 0 || cycle >= CycleCount())
        return;
    m_Heat[static_cast<size_t>(cycle)] = std::clamp(heat, 0.0f, 1.0f);
    Store(cycle);
}

void CycleStates::ClearAnalysis()
{
    for (int64_t cycle = 0; cycle < CycleCount(); ++cycle)
        Assign(cycle, Compose(cycle, m_Dominant[static_cast<size_t>(cycle)],
                              m_Flags[static_cast<size_t>(cycle)] & kCombedOutput));
    std::fill(m_Heat.begin(), m_Heat.end(), 0.0f);
    m_Tree.Build(m_Flags, m_Heat);
}

void CycleStates::Store(int64_t cycle)
{
    m_Tree.Set(cycle, m_Flags[static_cast<size_t>(cycle)], m_Heat[static_cast<size_t>(cycle)]);
}

} // namespace Navigation
