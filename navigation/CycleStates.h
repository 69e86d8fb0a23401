// What each cycle of the clip is like, for the timeline, the jumps and the counts: edited or in the
// default cadence, off its scene's dominant pattern, an output frame without a match, two fields of one
// parity in one frame, a scene change inside, what the analysis suspects, whether the user reviewed it,
// and so whether it needs a look. The store is kept up to date from the fields an edit
// touched, so that an edit costs the cycles it touched, not the whole clip, and the timeline reads any
// range of cycles as one summary from a tree of per-range summaries (navigation/SummaryTree.h).
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "navigation/SummaryTree.h"
#include "project/ChangeList.h"
#include "project/FrameRule.h"

namespace Navigation {

// The state bits of a cycle.
enum CycleFlag : CycleBits {
    // Its codes differ from the default cadence or from its scene's dominant pattern.
    kEdited = 1 << 0,
    // Its codes differ from the pattern most whole cycles of its scene follow: the pattern breaks here.
    kOffPattern = 1 << 1,
    // One of its output frames has no pair of fields to weave, so it shows a neighbour (a freeze).
    kNoMatch = 1 << 2,
    // Two fields of one parity are put into one of its output frames.
    kConflict = 1 << 3,
    // One of its fields starts a scene.
    kSceneChange = 1 << 4,
    // The analysis thinks it needs a look.
    kSuspect = 1 << 5,
    // The analysis finds its fields all distinct in time (video); the first cycle of each such range
    // is also a suspect, so that the walk visits a range once.
    kVideo = 1 << 6,
    // The user looked at it and accepted it (the document's reviewed mark).
    kReviewed = 1 << 7,
    // It has a reason for a look and is not reviewed: the one set that , and . walk, that the status
    // line and Controls count, and that the list of what needs a look shows.
    kNeedsALook = 1 << 8,
    // One of its output frames, measured on the output, combs clearly more than its scene's clean
    // frames.
    kCombedOutput = 1 << 9,
};
// The reasons a cycle may need a look.
constexpr CycleBits kLookReasons = kOffPattern | kNoMatch | kConflict | kSuspect | kCombedOutput;
// The reasons other than the analysis' suspect: what the document and the measure of the output give.
constexpr CycleBits kDocumentLookReasons = kOffPattern | kNoMatch | kConflict | kCombedOutput;

constexpr bool NeedsALook(CycleBits flags)
{
    return (flags & kLookReasons) != 0 && (flags & kReviewed) == 0;
}

// A cycle's own codes (not the next cycle's first field) and how many of its fields the clip holds,
// packed into one number: two cycles follow the same pattern when their numbers are equal.
using Pattern = uint64_t;
Pattern PatternOf(const Project::CycleCodes& codes);
// Whether a cycle follows the pattern; a trailing part cycle is compared on the fields it has.
bool FollowsPattern(Pattern cycle, Pattern dominant);
// The pattern most whole cycles of a scene follow (ties go to the earliest); a scene without a whole
// cycle has its first cycle's. The patterns are the scene's cycles in order; none gives 0.
Pattern DominantPattern(const Pattern* first, const Pattern* end);

// The numeric elements of "scene_changes" inside the clip, sorted, without repeats.
std::vector<int64_t> ReadSceneChanges(const nlohmann::json& document, int64_t fieldCount);

class CycleStates {
public:
    // Recomputes every cycle of a clip of fieldCount fields; the analysis' suspects and heat are
    // dropped (they belonged to the previous clip or project).
    void Rebuild(const nlohmann::json& document, int64_t fieldCount);
    // The document changed the entries of the fields in these half-open ranges (in any order,
    // overlaps allowed; a cycle's reviewed mark counts as a change of its fields), and perhaps its scene
    // changes, which are read again: recomputes just the cycles that depend on them, and the scenes
    // whose dominant pattern they may change.
    void Update(const nlohmann::json& document, const std::vector<Project::FieldRange>& changedFields);

    // Names the store's last Rebuild: a new number each time, never one another store had, so that
    // the analysis sees when the suspects and heat it gave were dropped and gives them again.
    uint64_t Generation() const { return m_Generation; }
    int64_t FieldCount() const { return m_FieldCount; }
    int64_t CycleCount() const { return static_cast<int64_t>(m_Flags.size()); }

    CycleBits Flags(int64_t cycle) const;
    float Heat(int64_t cycle) const;
    // Cycles first to end − 1 (clamped to the clip); empty ranges give an empty summary.
    CycleSummary Summary(int64_t first, int64_t end) const;
    // How many cycles have kNeedsALook: the count that goes with the walk of NextWith(kNeedsALook).
    int64_t NeedsALookCount() const { return m_NeedsALookCount; }

    // The nearest cycle after (before) the given one that has any of the bits of mask.
    std::optional<int64_t> NextWith(int64_t cycle, CycleBits mask) const;
    std::optional<int64_t> PreviousWith(int64_t cycle, CycleBits mask) const;

    // For the analysis: a cycle it suspects joins the cycles that need a look (unless reviewed); the
    // heat (0 to 1, how sure it is that something is wrong) colours the timeline. Cycles outside the
    // clip are ignored.
    void SetSuspect(int64_t cycle, bool suspect);
    void SetVideo(int64_t cycle, bool video);
    void SetHeat(int64_t cycle, float heat);
    // Drops the suspects, video cycles and heat (not the combed output frames, which are measured
    // apart).
    void ClearAnalysis();
    // For the measure of the output: one of the cycle's output frames combs.
    void SetCombedOutput(int64_t cycle, bool combed);

private:
    // The cycles of the scene that holds field's cycle, as [first, last].
    std::pair<int64_t, int64_t> SceneCycles(int64_t cycle) const;
    // Reads the cycle's codes, marks and pattern from the document into m_Own and m_Patterns.
    void ReadCycle(const nlohmann::json& document, int64_t cycle);
    // The cycle's bits from its own ones, its scene's dominant pattern and the analysis' bits.
    CycleBits Compose(int64_t cycle, Pattern dominant, CycleBits analysis) const;
    void SetAnalysisFlag(int64_t cycle, CycleBits flag, bool on);
    // Sets a cycle's bits, keeping the count; true when they changed.
    bool Assign(int64_t cycle, CycleBits flags);
    void Store(int64_t cycle);

    uint64_t m_Generation = 0;
    int64_t m_FieldCount = 0;
    int64_t m_NeedsALookCount = 0;
    std::vector<int64_t> m_SceneChanges;
    std::vector<int64_t> m_Reviewed;
    std::vector<CycleBits> m_Own;    // the bits a cycle's own entries give, without kOffPattern
    std::vector<Pattern> m_Patterns; // each cycle's pattern
    std::vector<Pattern> m_Dominant; // the dominant pattern of each cycle's scene
    std::vector<CycleBits> m_Flags;  // every bit, per cycle
    std::vector<float> m_Heat;
    SummaryTree m_Tree;
};

} // namespace Navigation
