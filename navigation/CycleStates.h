// What each cycle of the clip is like, for the timeline and the jumps: edited or in the default
// cadence, an output frame without a match, two fields of one parity in one frame, a scene change
// inside, and what the analysis suspects. The store is kept up to date from the fields an edit
// touched, so that an edit costs the cycles it touched, not the whole clip, and the timeline reads any
// range of cycles as one summary from a tree of per-range summaries (navigation/SummaryTree.h).
#pragma once

#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include <nlohmann/json.hpp>

#include "navigation/SummaryTree.h"
#include "project/ChangeList.h"

namespace Navigation {

// The state bits of a cycle.
enum CycleFlag : uint8_t {
    // Its codes differ from the default cadence or from the first cycle of its scene.
    kEdited = 1 << 0,
    // Its codes differ from the first cycle of its scene: the pattern breaks here.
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
};
// The cycles that , and . walk.
constexpr uint8_t kNeedsALook = kOffPattern | kNoMatch | kConflict | kSuspect;

// The document-derived state of one cycle, from the codes of its fields (and of the next cycle's first
// field, whose code 9 completes output frame 3), the scene's first cycle's codes, and whether a scene
// starts inside it. Pure; exposed so that tests can recompute the store from scratch.
uint8_t ComputeCycleFlags(const nlohmann::json& document, int64_t fieldCount, int64_t cycle,
                          const std::vector<int64_t>& sceneChanges);

// The numeric elements of "scene_changes" inside the clip, sorted, without repeats.
std::vector<int64_t> ReadSceneChanges(const nlohmann::json& document, int64_t fieldCount);

class CycleStates {
public:
    // Recomputes every cycle of a clip of fieldCount fields; the analysis' suspects and heat are
    // dropped (they belonged to the previous clip or project).
    void Rebuild(const nlohmann::json& document, int64_t fieldCount);
    // The document changed the entries of the fields in these half-open ranges (in any order,
    // overlaps allowed), and perhaps its scene changes, which are read again: recomputes just the
    // cycles that depend on them.
    void Update(const nlohmann::json& document, const std::vector<Project::FieldRange>& changedFields);

    // Names the store's last Rebuild: a new number each time, never one another store had, so that
    // the analysis sees when the suspects and heat it gave were dropped and gives them again.
    uint64_t Generation() const { return m_Generation; }
    int64_t FieldCount() const { return m_FieldCount; }
    int64_t CycleCount() const { return static_cast<int64_t>(m_Flags.size()); }

    uint8_t Flags(int64_t cycle) const;
    float Heat(int64_t cycle) const;
    // Cycles first to end − 1 (clamped to the clip); empty ranges give an empty summary.
    CycleSummary Summary(int64_t first, int64_t end) const;

    // The nearest cycle after (before) the given one that has any of the bits of mask.
    std::optional<int64_t> NextWith(int64_t cycle, uint8_t mask) const;
    std::optional<int64_t> PreviousWith(int64_t cycle, uint8_t mask) const;

    // For the analysis: a cycle it suspects joins the cycles that need a look; the heat (0 to 1, how
    // sure it is that something is wrong) colours the timeline. Cycles outside the clip are ignored.
    void SetSuspect(int64_t cycle, bool suspect);
    void SetVideo(int64_t cycle, bool video);
    void SetHeat(int64_t cycle, float heat);
    void ClearAnalysis();

private:
    void SetAnalysisFlag(int64_t cycle, uint8_t flag, bool on);
    void Store(int64_t cycle);
    // The cycles of the scene that holds field's cycle, as [first, last].
    std::pair<int64_t, int64_t> SceneCycles(int64_t cycle) const;

    uint64_t m_Generation = 0;
    int64_t m_FieldCount = 0;
    std::vector<int64_t> m_SceneChanges;
    std::vector<uint8_t> m_Flags; // the document's bits with the analysis' suspect bit, per cycle
    std::vector<float> m_Heat;
    SummaryTree m_Tree;
};

} // namespace Navigation
