// The document's filter presets: their tolerant reads, the checks of a name and a range, the edits.
#include "project/Presets.h"

#include "project/ProjectDocument.h"
#include "project/RangeText.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

namespace Project {
namespace {

using nlohmann::json;

// A python member that is missing or no string leaves the text empty, and missing ranges leave no
// frames, so a damaged entry still shows up as a preset. Callers pass only entries that are
// objects.
Preset ReadPreset(const std::string& name, const json& entry)
{
    Preset preset{name, {}, {}};
    const auto python = entry.find(Schema::kPresetPythonKey);
    if (python != entry.end() && python->is_string())
        preset.python = python->get<std::string>();
    const auto ranges = entry.find(Schema::kPresetRangesKey);
    if (ranges != entry.end())
        preset.outputFrames = ReadRanges(*ranges);
    return preset;
}

// The counterpart of ReadPreset. The name is not in the object, as it is the key the object is
// stored under.
json PresetJson(const Preset& preset)
{
    return json{{Schema::kPresetPythonKey, preset.python}, {Schema::kPresetRangesKey, RangesJson(preset.outputFrames)}};
}

// The preset of the name, if the document has one that is an object.
std::optional<Preset> FindPreset(const json& document, const std::string& name)
{
    const auto presets = document.find(Schema::kPresetsKey);
    if (presets == document.end() || !presets->is_object())
        return std::nullopt;
    const auto entry = presets->find(name);
    if (entry == presets->end() || !entry->is_object())
        return std::nullopt;
    return ReadPreset(name, *entry);
}

// Writes the preset as a whole under its name. SetKey needs an object to write into, so a presets
// member that is missing or of another type is first replaced by an empty one.
void WritePreset(DocumentEditor& editor, const Preset& preset)
{
    const auto presets = editor.Document().find(Schema::kPresetsKey);
    if (presets == editor.Document().end() || !presets->is_object())
        editor.SetMember(Schema::kPresetsKey, json::object());
    editor.SetKey(Schema::kPresetsKey, preset.name, PresetJson(preset));
}

} // namespace

std::vector<Preset> ReadPresets(const json& document)
{
    std::vector<Preset> presets;
    if (!document.is_object())
        return presets;
    const auto member = document.find(Schema::kPresetsKey);
    if (member == document.end() || !member->is_object())
        return presets;
    // The entries come in the order of their names, as nlohmann::json keeps an object's keys
    // sorted by default.
    for (const auto& [name, entry] : member->items())
        if (entry.is_object())
            presets.push_back(ReadPreset(name, entry));
    return presets;
}

std::string PresetNameProblem(const std::string& name)
{
    if (name.empty())
        return "A preset needs a name";
    // The cast matters where char is signed: the bytes of a letter such as é would be negative
    // there, fall below 0x20 and be refused as control characters.
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20)
            return "A preset's name is one line of text, without tabs or control characters";
    return {};
}

// Both ends are inclusive, so with 100 output frames a range may end at 99 and one ending at 100
// is refused.
std::string PresetRangeProblem(InclusiveRange frames, int outputFrameCount)
{
    const std::string name = SentenceStart(RangeText("frames", frames.first, frames.last));
    if (frames.first < 0 || frames.first > frames.last)
        return name + " are no range";
    if (frames.last >= outputFrameCount)
        return name + " reach past the output's last frame, " + std::to_string(outputFrameCount - 1);
    return {};
}

std::string PresetRenameProblem(const json& document, const std::string& from, const std::string& to)
{
    if (!FindPreset(document, from))
        return "There is no preset \"" + from + "\" to rename";
    if (const std::string problem = PresetNameProblem(to); !problem.empty())
        return problem;
    // Keeping the same name is no clash, although the preset found under it is the one being
    // renamed.
    if (from != to && FindPreset(document, to))
        return "A preset \"" + to + "\" exists already; choose another name";
    return {};
}

// Runs from the first output frame of the first cycle to the last output frame of the last one.
// Each refusal sets problem before returning no value; the strict readers leave a text there that
// is completed with the member's key in front.
std::optional<InclusiveRange> OutputFramesOfCycles(const json& document, InclusiveRange cycles, int fieldCount,
                                                   std::string& problem)
{
    const std::optional<std::vector<uint8_t>> codes = StrictActionCodes(document, fieldCount, problem);
    if (!codes) {
        problem = Schema::kActionsKey + problem;
        return std::nullopt;
    }
    // Rounded up, so that fields left over after the last full cycle count as a cycle: were a
    // cycle 10 fields, a clip of 25 would have 3.
    const int cycleCount = (fieldCount + Schema::kFieldsPerCycle - 1) / Schema::kFieldsPerCycle;
    if (cycles.first < 0 || cycles.first > cycles.last || cycles.last >= cycleCount) {
        problem = SentenceStart(RangeText("cycles", cycles.first, cycles.last)) + " are not within the clip's "
            + RangeText("cycles", 0, cycleCount - 1);
        return std::nullopt;
    }
    const std::optional<RangeSet> strictVideo = StrictVideoCycles(document, fieldCount, problem);
    if (!strictVideo) {
        problem = Schema::kVideoRangesKey + problem;
        return std::nullopt;
    }
    const RangeSet& video = *strictVideo;
    const int first = OutputFramesOfCycle(video, cycles.first).first;
    const CycleOutputFrames last = OutputFramesOfCycle(video, cycles.last);
    // One past the last frame, so that a cycle without frames can be told from one with a single
    // frame.
    int end = last.first + last.count;
    // A trailing part cycle gives the frames the frame rule gives it, which may be none.
    if (!Contains(video, cycles.last) && (cycles.last + 1) * Schema::kFieldsPerCycle > fieldCount)
        end = last.first + FrameCountOfCycle(CycleCodesOf(*codes, cycles.last));
    // Happens when, for instance, the only cycle asked for is a trailing part cycle that gives no
    // frame; an inclusive range cannot express that.
    if (end <= first) {
        problem = SentenceStart(RangeText("cycles", cycles.first, cycles.last)) + " give no output frame";
        return std::nullopt;
    }
    // Back to an inclusive end: first 40 and end 48 give frames 40 to 47.
    return InclusiveRange{first, end - 1};
}

void SetPresetPython(DocumentEditor& editor, const std::string& name, const std::string& python)
{
    if (!editor.Document().is_object())
        return;
    // A preset that exists keeps its frames; an unknown name starts a new one applied to none.
    Preset preset = FindPreset(editor.Document(), name).value_or(Preset{name, {}, {}});
    preset.python = python;
    WritePreset(editor, preset);
}

void RemovePreset(DocumentEditor& editor, const std::string& name)
{
    // Goes by the key alone and not through FindPreset, so an entry that is no object, which
    // ReadPresets passes over, can be removed as well.
    const auto presets = editor.Document().is_object() ? editor.Document().find(Schema::kPresetsKey) : editor.Document().end();
    if (presets != editor.Document().end() && presets->is_object())
        editor.EraseKey(Schema::kPresetsKey, name);
}

void RenamePreset(DocumentEditor& editor, const std::string& from, const std::string& to)
{
    // Does nothing for a rename PresetRenameProblem objects to; callers wanting the reason ask it
    // first. Its check that from exists is also what lets the result of FindPreset be dereferenced
    // below.
    if (!editor.Document().is_object() || from == to || !PresetRenameProblem(editor.Document(), from, to).empty())
        return;
    // Copied out before the old key is erased, since the text and frames are written again under
    // the new name.
    Preset preset = *FindPreset(editor.Document(), from);
    preset.name = to;
    editor.EraseKey(Schema::kPresetsKey, from);
    WritePreset(editor, preset);
}

// Adds the frames to the preset's set or takes them out, leaving its other frames alone. An
// unknown name is ignored, not created as in SetPresetPython. The output's length isn't known
// here; PresetRangeProblem is the check against it.
void SetPresetFrames(DocumentEditor& editor, const std::string& name, InclusiveRange frames, bool applied)
{
    if (!editor.Document().is_object() || frames.first < 0 || frames.first > frames.last)
        return;
    std::optional<Preset> preset = FindPreset(editor.Document(), name);
    if (!preset)
        return;
    preset->outputFrames = applied ? WithRange(preset->outputFrames, frames) : WithoutRange(preset->outputFrames, frames);
    WritePreset(editor, *preset);
}

} // namespace Project
