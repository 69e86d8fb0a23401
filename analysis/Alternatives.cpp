// A cycle's alternatives: the rows of the best pattern and its runner-up against the current
// decisions, the writes that take each, and the planner input of their pictures.
#include "analysis/Alternatives.h"

#include <algorithm>

#include "project/FrameRule.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Analysis {

namespace {

constexpr int kCycle = Schema::kFieldsPerCycle;
constexpr int kFrames = Schema::kOutputFramesPerCycle;
// The window holds this cycle and the next one.
constexpr int kWindowFields = 2 * kCycle;
// A frame that shows a frame of another cycle (a frame without a match whose search leaves the
// cycle): what it shows is not the row's to change.
constexpr Project::FramePositions kOutsideTheCycle{-2, -2};

// The note of position p under the codes: the letter of its frame; a dropped field takes the letter
// of the frame of the same-parity field beside it (the one it repeats), else of a neighbour.
std::string NoteAt(const std::array<int, Schema::kFieldSlots>& codes, int position)
{
    const auto frameAt = [&](int p) {
        if (p < 0 || p > kCycle)
            return -1;
        const int code = codes[static_cast<std::size_t>(p)];
        if (code == Schema::kNextCycleFrame3Code)
            return 3;
        return code >= 0 && code < Schema::kNoOutputFrame ? Schema::OutputFrameOfCode(code) : -1;
    };
    for (const int p : {position, position - 2, position + 2, position - 1, position + 1})
        if (const int frame = frameAt(p); frame >= 0)
            return std::string(1, static_cast<char>('A' + frame));
    return Schema::kCadenceNotes[static_cast<std::size_t>(position)];
}

// The code the IVTC filter plans a field with: its stored entry (Project::kNoActionCode for one that is
// no code, which the filter refuses), and the default cadence's past the stored entries.
uint8_t PlannedCode(const nlohmann::json& document, int field)
{
    const auto actions = document.find(Schema::kActionsKey);
    if (actions == document.end() || !actions->is_array() || static_cast<std::size_t>(field) >= actions->size())
        return static_cast<uint8_t>(Project::DefaultActionCode(field));
    return static_cast<uint8_t>(Project::ParseActionCode((*actions)[static_cast<std::size_t>(field)]).value_or(Project::kNoActionCode));
}

// The cycle's codes as the filter plans them, read field by field (the frame loop asks every frame).
Project::CycleCodes CycleCodesAt(const nlohmann::json& document, int cycle, int fieldCount)
{
    Project::CycleCodes codes;
    for (int position = 0; position < Schema::kFieldSlots; ++position) {
        const int field = cycle * kCycle + position;
        const bool inClip = field < fieldCount;
        const uint8_t code = inClip ? PlannedCode(document, field) : Project::kNoActionCode;
        codes.codes[static_cast<std::size_t>(position)] = code == Project::kNoActionCode ? Project::kNoCode : code;
        if (inClip && position < kCycle)
            ++codes.fieldsInClip;
    }
    return codes;
}

Project::CycleCodes WithWrites(Project::CycleCodes codes, const std::vector<FieldWrite>& writes, int cycle)
{
    for (const FieldWrite& write : writes) {
        const int position = write.field - cycle * kCycle;
        if (position >= 0 && position < Schema::kFieldSlots)
            codes.codes[static_cast<std::size_t>(position)] = write.code;
    }
    return codes;
}

// What each frame of the cycle shows, as the filter builds it: its own pair, or for a frame without a
// match its one field or the pair of the frame its choice finds (kOutsideTheCycle past the cycle).
std::array<Project::FramePositions, kFrames> ShownPairs(const Project::CycleFrames& frames, const nlohmann::json& document,
                                                        int cycle)
{
    std::array<Project::FramePositions, kFrames> shown{};
    for (int k = 0; k < kFrames; ++k) {
        const Project::FramePositions& own = frames[static_cast<std::size_t>(k)];
        if (Project::HasMatch(own)) {
            shown[static_cast<std::size_t>(k)] = own;
            continue;
        }
        const Project::NoMatchChoice choice = Project::DocumentNoMatchChoice(document, kFrames * cycle + k);
        const int oneField = own[0] != Project::kNoPosition ? own[0] : own[1];
        if (choice == Project::NoMatchChoice::OneField && oneField != Project::kNoPosition) {
            shown[static_cast<std::size_t>(k)] = {oneField, oneField};
            continue;
        }
        const int step = choice == Project::NoMatchChoice::Next ? 1 : -1;
        shown[static_cast<std::size_t>(k)] = kOutsideTheCycle;
        for (int other = k + step; other >= 0 && other < kFrames; other += step)
            if (Project::HasMatch(frames[static_cast<std::size_t>(other)])) {
                shown[static_cast<std::size_t>(k)] = frames[static_cast<std::size_t>(other)];
                break;
            }
    }
    return shown;
}

AlternativeRow RowOf(AlternativeKind kind, int pattern, double score, const nlohmann::json& document,
                     const Project::RangeSet& videoCycles, int fieldCount, int cycle)
{
    AlternativeRow row{kind, pattern, score, {}, {}, false, false};
    row.writes = PatternWrites(document, Patterns()[static_cast<std::size_t>(pattern)], cycle, fieldCount);
    const Project::CycleCodes current = CycleCodesAt(document, cycle, fieldCount);
    for (const FieldWrite& write : row.writes) {
        const int position = write.field - cycle * kCycle;
        if (position == 0 && current.codes[0] == Schema::kNextCycleFrame3Code && !Project::Contains(videoCycles, cycle - 1))
            row.changesCycleBefore = true;
        if (position == kCycle && !Project::Contains(videoCycles, cycle + 1))
            row.changesNextCycle = true;
    }
    if (Project::Contains(videoCycles, cycle)) {
        for (int k = 0; k < Schema::kVideoFramesPerCycle; ++k)
            row.frames.push_back({{2 * k, 2 * k + 1}, false});
        return row;
    }
    const Project::CycleCodes takenCodes = WithWrites(current, row.writes, cycle);
    const Project::CycleFrames now = Project::FramesOfCycle(current);
    const Project::CycleFrames taken = Project::FramesOfCycle(takenCodes);
    const auto shownNow = ShownPairs(now, document, cycle);
    const auto shownTaken = ShownPairs(taken, document, cycle);
    // The clip's short last cycle gives only the frames its fields are put into.
    for (int k = 0; k < Project::FrameCountOfCycle(takenCodes); ++k)
        row.frames.push_back({taken[static_cast<std::size_t>(k)],
                              shownNow[static_cast<std::size_t>(k)] != shownTaken[static_cast<std::size_t>(k)]});
    return row;
}

} // namespace

std::vector<FieldWrite> PatternWrites(const nlohmann::json& document, const Pattern& pattern, int cycle, int fieldCount)
{
    std::vector<FieldWrite> writes;
    const auto codes = CodesOfCycle(pattern, fieldCount - cycle * kCycle);
    for (int position = 0; position <= kCycle; ++position) {
        const int field = cycle * kCycle + position;
        const int code = codes[static_cast<std::size_t>(position)];
        if (field >= fieldCount || code < 0)
            continue;
        if (position == 0 && code == Schema::kNoOutputFrame
            && Project::ActionCode(document, field) == Schema::kNextCycleFrame3Code)
            continue;
        const std::string note = position == kCycle ? "D" : NoteAt(codes, position);
        if (Project::ActionCode(document, field) != code || Project::Note(document, field) != note)
            writes.push_back({field, code, note});
    }
    return writes;
}

void ApplyWrites(Project::DocumentEditor& editor, const std::vector<FieldWrite>& writes)
{
    for (const FieldWrite& write : writes) {
        // SetAction toggles a code already there back to 8, so it is only called for a change.
        if (Project::ActionCode(editor.Document(), write.field) != write.code)
            Project::SetAction(editor, write.field, write.code);
        if (Project::Note(editor.Document(), write.field) != write.note)
            Project::SetNote(editor, write.field, write.note);
    }
}

Alternatives AlternativesOf(const ClipAnalysis* analysis, const nlohmann::json& document,
                            const Project::RangeSet& videoCycles, int fieldCount, int cycle)
{
    Alternatives result;
    if (!analysis)
        return result;
    if (cycle < 0 || cycle >= static_cast<int>(analysis->cycles.size())
        || !analysis->cycles[static_cast<std::size_t>(cycle)].measured) {
        result.status = AlternativesStatus::NotMeasured;
        return result;
    }
    const CycleAnalysis& found = analysis->cycles[static_cast<std::size_t>(cycle)];
    if (analysis->noCadence || found.suggested < 0) {
        result.status = AlternativesStatus::NoCadence;
        return result;
    }
    result.status = AlternativesStatus::Ready;
    result.currentScore = found.currentScore;
    result.video = Project::Contains(videoCycles, cycle);
    result.rows.push_back(RowOf(AlternativeKind::Suggestion, found.suggested, found.suggestedScore, document,
                                videoCycles, fieldCount, cycle));
    if (found.runnerUp >= 0)
        result.rows.push_back(RowOf(AlternativeKind::RunnerUp, found.runnerUp, found.runnerUpScore, document,
                                    videoCycles, fieldCount, cycle));
    return result;
}

AlternativeWindow WindowOf(int cycle, int fieldCount)
{
    const int first = cycle * kCycle;
    return {first, std::max(0, std::min(kWindowFields, fieldCount - first))};
}

Project::PlanInput WindowPlanInput(const nlohmann::json& document, const std::vector<FieldWrite>& writes, int cycle,
                                   int fieldCount)
{
    const AlternativeWindow window = WindowOf(cycle, fieldCount);
    Project::PlanInput input;
    input.codes.resize(static_cast<std::size_t>(window.fieldCount));
    for (int w = 0; w < window.fieldCount; ++w)
        input.codes[static_cast<std::size_t>(w)] = PlannedCode(document, window.firstField + w);
    for (const FieldWrite& write : writes) {
        const int w = write.field - window.firstField;
        if (w >= 0 && w < window.fieldCount)
            input.codes[static_cast<std::size_t>(w)] = static_cast<uint8_t>(write.code);
    }

    const int windowCycles = window.fieldCount / kCycle;
    if (const auto handling = document.find(Schema::kNoMatchKey); handling != document.end() && handling->is_object()) {
        nlohmann::json renumbered = nlohmann::json::object();
        for (int n = 0; n < kFrames * std::max(1, windowCycles); ++n)
            if (const auto choice = handling->find(Project::NoMatchKey(kFrames * cycle + n)); choice != handling->end())
                renumbered[Project::NoMatchKey(n)] = *choice;
        input.members[Schema::kNoMatchKey] = renumbered;
    }
    Project::RangeSet video;
    const Project::RangeSet videoCycles = Project::VideoCycles(document);
    for (int w = 0; w < windowCycles; ++w)
        if (Project::Contains(videoCycles, cycle + w))
            video = Project::WithRange(video, {w, w});
    if (!video.empty())
        input.members[Schema::kVideoRangesKey] = Project::RangesJson(video);
    if (const auto order = document.find(Schema::kFieldOrderKey); order != document.end())
        input.members[Schema::kFieldOrderKey] = *order;
    return input;
}

} // namespace Analysis
