// The alternatives of one cycle side by side: what the analysis' best pattern and its runner-up would
// make of the cycle's output frames against the current decisions, the edit that takes each, and the
// small planner input that lets the IVTC filter show their pictures. Plain values over the analysis
// result and the document; no UI, no VapourSynth.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "analysis/Cadence.h"
#include "project/DocumentEditor.h"
#include "project/PlanInput.h"
#include "project/Ranges.h"

namespace Analysis {

// One field's decision as an edit writes it.
struct FieldWrite {
    int field;
    int code;
    std::string note;
    bool operator==(const FieldWrite& other) const
    {
        return field == other.field && code == other.code && note == other.note;
    }
};

// The writes that put the pattern's decisions on the cycle (as CodesOfCycle gives them for the fields
// the clip holds), only where a field's code or note differs: its ten fields' codes and notes (the note names the field's output frame, A to D; a dropped
// field that of the frame it repeats), and the next cycle's first field only when the pattern takes
// it. A code 9 that the cycle before put on the cycle's first field stays when the pattern drops it.
std::vector<FieldWrite> PatternWrites(const nlohmann::json& document, const Pattern& pattern, int cycle, int fieldCount);
// The writes through the editor, each a recorded change.
void ApplyWrites(Project::DocumentEditor& editor, const std::vector<FieldWrite>& writes);

// Why a cycle has no alternatives to show.
enum class AlternativesStatus {
    Ready,
    NoAnalysis,     // the analysis has not run, or is not made for the document as it is
    NotMeasured,    // the cycle's fields have no measures (a trailing part cycle, or a pass that stopped)
    NoCadence,      // the clip's measures are all alike: no pattern can be told from another
};

// One output frame of a row: the cycle positions (0 to 10) it weaves, as the frame rule pairs them
// (Project::kNoPosition where it has no such field: a frame without a match), and whether the picture
// it gives differs from what the current decisions give there.
struct AlternativeFrame {
    std::array<int, 2> positions;
    bool changed;
    bool operator==(const AlternativeFrame& other) const
    {
        return positions == other.positions && changed == other.changed;
    }
};

enum class AlternativeKind { Suggestion, RunnerUp };

struct AlternativeRow {
    AlternativeKind kind;
    int pattern;   // index into Patterns()
    double score;  // the analysis' score of the pattern (the runner-up's with what leaving the
                   // cadence of the cycles around costs); lower is better
    std::vector<AlternativeFrame> frames; // as many as the cycle gives under the row's decisions: five for
                                          // a video cycle, four for a film one (fewer in the clip's
                                          // short last cycle)
    std::vector<FieldWrite> writes;       // taking the row; empty when it is the current decisions
    // Taking the row changes the decisions of a neighbour's frame too: the cycle before's last frame
    // (it loses the field it took from this cycle), or the next cycle's first (it gives one up).
    bool changesCycleBefore;
    bool changesNextCycle;
};

struct Alternatives {
    AlternativesStatus status = AlternativesStatus::NoAnalysis;
    double currentScore = 0; // the current decisions scored as a pattern is
    bool video = false;      // the cycle is kept as video: its five frames weave its fields in order
                             // whatever the decisions, which apply once it is film again
    std::vector<AlternativeRow> rows; // the suggestion, then the runner-up when there is one
};

// The cycle's alternatives under the analysis (null when there is none for the document as it is).
// videoCycles: the cycles the document keeps as video.
Alternatives AlternativesOf(const ClipAnalysis* analysis, const nlohmann::json& document,
                            const Project::RangeSet& videoCycles, int fieldCount, int cycle);

// The fields the row's pictures are made from: the cycle and the next (so that a frame without a
// match that shows the next one finds it), fields first to first + count - 1 of the clip.
struct AlternativeWindow {
    int firstField;
    int fieldCount;
};
AlternativeWindow WindowOf(int cycle, int fieldCount);

// The IVTC filter's input for the window's fields with the writes taken: their codes, the no-match
// choices and video cycles of the window's frames and cycles renumbered from 0, and the recorded
// field order (so the filter checks each field's parity as the whole clip's filter does). The
// window's first output frames are then the cycle's frames under the writes. The filter's planner
// reads no other member.
Project::PlanInput WindowPlanInput(const nlohmann::json& document, const std::vector<FieldWrite>& writes, int cycle,
                                   int fieldCount);

} // namespace Analysis
