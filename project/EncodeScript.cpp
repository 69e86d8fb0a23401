// The encode script, the timecodes and the ranges list of a project, as text.
#include "project/EncodeScript.h"

#include <algorithm>
#include <cinttypes>
#include <cstdio>
#include <filesystem>

#include "project/FrameRule.h"
#include "project/Presets.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"

namespace Project {
namespace {

using nlohmann::json;

// The pointer leads into document, so it holds only while the document stays unchanged. Null means
// the member is absent, which SummariseOutput reads as Previous for every film frame without a
// match. A member of another type is an error instead, so that the user's choices are not silently
// dropped.
const json* NoMatchHandling(const json& document)
{
    const auto member = document.find(Schema::kNoMatchKey);
    if (member == document.end())
        return nullptr;
    if (!member->is_object())
        throw ExportError(std::string(Schema::kNoMatchKey) + " is not an object: fix or remove it in the project file");
    return &*member;
}

// Works on whole cycles, not fields. An empty text from VideoRangeProblem means the range fits;
// the first range that does not fit ends the export with its reason.
void CheckVideoRanges(const json& document, const RangeSet& videoCycles, int fieldCount)
{
    for (const InclusiveRange& cycles : videoCycles)
        if (const std::string problem = VideoRangeProblem(document, cycles, fieldCount); !problem.empty())
            throw ExportError(problem);
}

// Needs the number of output frames, which is known only once every slot is listed, so
// SummariseOutput calls it last. Names are checked even for presets that have no ranges and so
// never reach the script.
void CheckPresets(const std::vector<Preset>& presets, int outputFrameCount)
{
    for (const Preset& preset : presets) {
        if (const std::string problem = PresetNameProblem(preset.name); !problem.empty())
            throw ExportError(problem + " (preset \"" + preset.name + "\")");
        for (const InclusiveRange& frames : preset.outputFrames)
            if (const std::string problem = PresetRangeProblem(frames, outputFrameCount); !problem.empty())
                throw ExportError("Preset \"" + preset.name + "\": " + problem);
    }
}

// The words RangesText prints for a film frame without a match. Previous leaves the switch and
// shares the final return, so every path gives a text.
const char* ChoiceName(NoMatchChoice choice)
{
    switch (choice) {
    case NoMatchChoice::Next:
        return "next";
    case NoMatchChoice::OneField:
        return "one-field";
    case NoMatchChoice::Previous:
        break;
    }
    return "previous";
}

// Runs of consecutive frames for which key gives the same text (empty: in no run), as range lines.
template <typename Key>
void AppendRuns(std::string& text, const char* kind, const std::vector<OutputFrameSummary>& frames, Key key)
{
    // n is both the index in frames and the output frame number, so the list must start at output
    // frame 0 and have no gaps. Keys "", "next", "next", "" under the kind no-match give the one
    // line "no-match 1 2 next".
    std::size_t n = 0;
    while (n < frames.size()) {
        const std::string value = key(frames[n]);
        // Starting one past n makes each run at least one frame long, so the outer loop always
        // advances.
        std::size_t end = n + 1;
        while (end < frames.size() && key(frames[end]) == value)
            ++end;
        // The key "-" marks a run that has no word after its numbers, as in "video 4 8". end is
        // one past the run, hence end - 1 for the included last frame.
        if (!value.empty())
            text += std::string(kind) + " " + std::to_string(n) + " " + std::to_string(end - 1)
                + (value == "-" ? "" : " " + value) + "\n";
        n = end;
    }
}

} // namespace

// Goes byte by byte. Bytes from 0x80 up pass unchanged, so UTF-8 text stays readable in the
// script. A line break inside the text becomes an escape, since a raw one would end a Python
// literal with single-character quotes.
std::string PythonStringLiteral(const std::string& text)
{
    std::string literal = "\"";
    for (const char c : text) {
        // Where char is signed, a byte such as 0xC3 is negative and would count as below 0x20; the
        // cast keeps it out of the control characters.
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            literal += '\\';
            literal += c;
        } else if (c == '\n') {
            literal += "\\n";
        } else if (c == '\t') {
            literal += "\\t";
        } else if (byte < 0x20 || byte == 0x7F) {
            // Room for the four characters of an escape such as \x1f and the terminating null.
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02x", byte);
            literal += escaped;
        } else {
            literal += c;
        }
    }
    return literal + "\"";
}

// Checks and builds in one pass: codes and video cycles are read strictly first because the slots
// are laid out from both. The index of an entry in the result is its output frame number, which
// TimecodesText and RangesText rely on.
std::vector<OutputFrameSummary> SummariseOutput(const json& document, const FieldClip& clip)
{
    if (!document.is_object())
        throw ExportError("the project is not a JSON object");
    // Filled by the strict readers and put straight after the member's key, so the message names
    // the member at fault.
    std::string problem;
    const std::optional<std::vector<uint8_t>> codes = StrictActionCodes(document, clip.fieldCount, problem);
    if (!codes)
        throw ExportError(Schema::kActionsKey + problem);
    const std::optional<RangeSet> videoCycles = StrictVideoCycles(document, clip.fieldCount, problem);
    if (!videoCycles)
        throw ExportError(Schema::kVideoRangesKey + problem);
    CheckVideoRanges(document, *videoCycles, clip.fieldCount);
    const json* handling = NoMatchHandling(document);

    std::vector<OutputFrameSummary> frames;
    for (const OutputSlot& slot : OutputSlots(*videoCycles, *codes)) {
        if (slot.video) {
            // A video frame counts as matched, so its Previous is only a filler that RangesText
            // does not print.
            frames.push_back({slot, true, NoMatchChoice::Previous});
            continue;
        }
        // The cycle's codes give the field positions of its film frames, and the slot's position
        // picks one of them. A missing field of the pair is kNoPosition.
        const FramePositions pair = FramesOfCycle(CycleCodesOf(*codes, slot.cycle))[static_cast<std::size_t>(slot.position)];
        const bool matched = HasMatch(pair);
        // The choices are looked up by the slot's film number, not by the index in frames: a video
        // cycle gives five frames where a film cycle gives four, so the index cannot stand in for
        // it.
        NoMatchChoice built = handling ? NoMatchChoiceOf(*handling, slot.FilmNumber()) : NoMatchChoice::Previous;
        if (built == NoMatchChoice::OneField && pair[0] == kNoPosition && pair[1] == kNoPosition)
            built = NoMatchChoice::Previous; // nothing to build from: the filter shows the previous frame
        frames.push_back({slot, matched, built});
    }
    // Video frames count here too, so a project of video cycles alone passes. An empty list is
    // refused as well, since none_of is true for it.
    if (std::none_of(frames.begin(), frames.end(), [](const OutputFrameSummary& frame) { return frame.matched; }))
        throw ExportError("no output frame has a matching pair of fields");
    CheckPresets(ReadPresets(document), static_cast<int>(frames.size()));
    return frames;
}

// Only builds text and does not check that the presets fit the clip; WriteEncodeFiles runs
// SummariseOutput first for that. The order of the lines matters: load the filter, run the source
// script, split into fields, match, then apply the presets.
std::string EncodeScriptText(const json& document, const EncodeScriptSource& source)
{
    const std::string folder = std::filesystem::path(source.scriptPath).parent_path().string();
    std::string text;
    text += "# The encode of the Fieldloom project " + source.projectPath + ", written by Fieldloom.\n";
    text += "# vspipe -c y4m THIS_SCRIPT - | x264 --demuxer y4m -o OUT.264 -\n";
    if (!VideoCycles(document).empty())
        text += "# The video ranges make the frame rate vary: give the encoder the film rate (--fps 24000/1001)\n"
                "# and mux with the timecodes file written beside this script (mkvmerge --timestamps 0:FILE).\n";
    text += "import vapoursynth as vs\nimport os\nimport runpy\ncore = vs.core\n";
    if (!source.pluginCandidates.empty()) {
        // As the tool itself does: the filter the install put where VapourSynth loads plugins is used,
        // else the first of the tool's own copies that this machine still has.
        text += "# Fieldloom's IVTC filter, for a VapourSynth that does not load it by itself.\n";
        // The test comes first because VapourSynth raises an error when a plugin is loaded a
        // second time; the break after the first file found avoids the same.
        text += std::string("if not hasattr(core, \"") + Schema::kPluginNamespace + "\"):\n";
        text += "    for plugin in [";
        for (std::size_t i = 0; i < source.pluginCandidates.size(); ++i)
            text += (i ? ", " : "") + PythonStringLiteral(source.pluginCandidates[i]);
        text += "]:\n";
        text += "        if os.path.isfile(plugin):\n";
        text += "            core.std.LoadPlugin(plugin)\n";
        text += "            break\n";
    }
    text += "# The source script runs in its own folder, as Fieldloom runs it.\n";
    // The source script may open files by relative paths, so the folder changes before it runs.
    // The old one is kept and restored, so that presets run in the folder the script was started
    // from.
    text += "working_folder = os.getcwd()\n";
    text += "os.chdir(" + PythonStringLiteral(folder.empty() ? "/" : folder) + ")\n";
    // vspipe runs scripts under this name, so a source script that tests __name__ for it takes the
    // same branch here. It must set output 0, which is read below.
    text += "runpy.run_path(" + PythonStringLiteral(source.scriptPath) + ", run_name=\"__vapoursynth__\")\n";
    text += "os.chdir(working_folder)\n";
    text += "clip = vs.get_output(0).clip\n";
    text += std::string("clip = core.std.SeparateFields(clip, tff=") + (source.topFieldFirst ? "True" : "False") + ")\n";
    // The filter gets the path of the project, not its contents, whereas preset texts and ranges
    // are written into the script as they are now. After an edit to presets the script has to be
    // exported again.
    text += std::string("clip = core.") + Schema::kPluginNamespace + "." + Schema::kIvtcFunction + "(clip, "
        + Schema::kProjectFileArgument + "=" + PythonStringLiteral(source.projectPath) + ")\n";

    const std::vector<Preset> presets = ReadPresets(document);
    // Presets without ranges are left out; when none has any, the dictionary and the helper
    // function are left out too.
    bool anyApplied = false;
    for (const Preset& preset : presets)
        anyApplied = anyApplied || !preset.outputFrames.empty();
    if (anyApplied) {
        text += "\n# Presets, each compiled before anything runs so that an error names the preset and its line.\n";
        text += "presets = {\n";
        for (const Preset& preset : presets)
            if (!preset.outputFrames.empty())
                text += "    " + PythonStringLiteral(preset.name) + ": compile(" + PythonStringLiteral(preset.python)
                    + ", " + PythonStringLiteral("preset " + preset.name) + ", \"exec\"),\n";
        text += "}\n\n";
        // The preset filters the whole clip and the ranges are then cut from the result, so frame
        // numbers must agree on both sides. With 100 frames and ranges (10, 19) and (50, 99), the
        // parts are 0-9 untouched, 10-19 filtered, 20-49 untouched and 50-99 filtered; start is
        // then 100 and no tail follows. Ranges must ascend without overlap, because start only
        // moves forward.
        text += "def apply_preset(name, ranges, clip):\n"
                "    \"\"\"The preset on the output frames of ranges ((first, last), both included); the others untouched.\"\"\"\n"
                "    namespace = {\"vs\": vs, \"core\": core, \"clip\": clip}\n"
                "    exec(presets[name], namespace)\n"
                "    filtered = namespace[\"clip\"]\n"
                "    if (not isinstance(filtered, vs.VideoNode) or filtered.num_frames != clip.num_frames\n"
                "            or filtered.width != clip.width or filtered.height != clip.height\n"
                "            or filtered.format.id != clip.format.id):\n"
                "        raise vs.Error(\"preset \\\"%s\\\" changes the clip's frame count, size or format; \"\n"
                "                       \"a preset on ranges must keep them\" % name)\n"
                "    parts = []\n"
                "    start = 0\n"
                "    for first, last in ranges:\n"
                "        if first > start:\n"
                "            parts.append(clip[start:first])\n"
                "        parts.append(filtered[first:last + 1])\n"
                "        start = last + 1\n"
                "    if start < clip.num_frames:\n"
                "        parts.append(clip[start:])\n"
                "    return core.std.Splice(parts) if len(parts) > 1 else parts[0]\n\n";
        // Each call takes the clip the previous one returned, so where two presets cover the same
        // frame the later one works on the earlier one's result. The order of ReadPresets is
        // therefore part of the output.
        for (const Preset& preset : presets) {
            if (preset.outputFrames.empty())
                continue;
            std::string ranges;
            for (const InclusiveRange& range : preset.outputFrames)
                ranges += (ranges.empty() ? "" : ", ") + std::string("(") + std::to_string(range.first) + ", "
                    + std::to_string(range.last) + ")";
            text += "clip = apply_preset(" + PythonStringLiteral(preset.name) + ", [" + ranges + "], clip)\n";
        }
        text += "\n";
    }
    // Replaces the output 0 that the source script had set.
    text += "clip.set_output()\n";
    return text;
}

// Each line is the start of a frame, written before its duration is added, so the first is
// 0.000000. At 60000/1001 fields per second, film frames start at 0.000000, 41.708333 and
// 83.416667.
std::string TimecodesText(const std::vector<OutputFrameSummary>& frames, const FieldClip& clip)
{
    if (clip.fieldRateNum <= 0 || clip.fieldRateDen <= 0)
        throw ExportError("the clip's frame rate varies (0/0), so its frames have no times to write: state the "
                          "rate in the source script (std.AssumeFPS)");
    // A film frame lasts five half fields, a video frame four; times are exact up to the last rounding.
    constexpr int kFilmHalfFields = Schema::kFieldsPerCycle * 2 / Schema::kOutputFramesPerCycle;
    // Four film frames of five and five video frames of four both make 20 half fields, the ten
    // fields of a cycle, so either kind of cycle takes the same time.
    constexpr int kVideoHalfFields = Schema::kFieldsPerCycle * 2 / Schema::kVideoFramesPerCycle;
    std::string text = "# timecode format v2\n";
    __extension__ typedef __int128 Wide; // times of hours of frames at any stated rate, exactly
    Wide halfFields = 0;
    char line[48];
    for (const OutputFrameSummary& frame : frames) {
        // milliseconds × 10^6 = halfFields / 2 / rate × 10^9, rounded to the nearest
        const Wide numerator = halfFields * 1'000'000'000 * clip.fieldRateDen;
        const Wide denominator = Wide{2} * clip.fieldRateNum;
        // Half the denominator is added so that the integer division rounds to the nearest. Each
        // time comes from the running total, not from rounded durations, so rounding errors do not
        // add up.
        const auto micro = static_cast<int64_t>((numerator + denominator / 2) / denominator);
        std::snprintf(line, sizeof line, "%" PRId64 ".%06" PRId64 "\n", micro / 1'000'000, micro % 1'000'000);
        text += line;
        halfFields += frame.slot.video ? kVideoHalfFields : kFilmHalfFields;
    }
    return text;
}

// The frames must be those SummariseOutput gave for the same document, as preset ranges are not
// checked again here. The preset name ends its line, so the fields before it keep their places
// whatever it contains.
std::string RangesText(const json& document, const std::vector<OutputFrameSummary>& frames)
{
    std::string text = "# Output frame ranges, first and last included: video, no-match (how the frame is made), preset\n";
    AppendRuns(text, "video", frames, [](const OutputFrameSummary& frame) { return frame.slot.video ? "-" : ""; });
    // The choice is the key, so neighbours made differently get separate lines: frame 8 previous
    // and frame 9 next give "no-match 8 8 previous" and "no-match 9 9 next".
    AppendRuns(text, "no-match", frames, [](const OutputFrameSummary& frame) {
        return frame.matched ? std::string() : std::string(ChoiceName(frame.built));
    });
    for (const Preset& preset : ReadPresets(document))
        for (const InclusiveRange& range : preset.outputFrames)
            text += "preset " + std::to_string(range.first) + " " + std::to_string(range.last) + " " + preset.name + "\n";
    return text;
}

// Works in three steps: build every text in memory, check every target, then write. Anything that
// can refuse belongs before the writing loop. targets is taken by value because the default
// timecodes path is filled in here.
std::vector<std::string> WriteEncodeFiles(const json& document, const EncodeScriptSource& source, const FieldClip& clip,
                                          ExportTargets targets)
{
    namespace fs = std::filesystem;
    const std::vector<OutputFrameSummary> frames = SummariseOutput(document, clip);
    const bool hasVideo = std::any_of(frames.begin(), frames.end(), [](const OutputFrameSummary& f) { return f.slot.video; });
    // "film.vpy" gives "film.timecodes.txt". A path the caller names is used even when the project
    // has no video cycles.
    if (targets.timecodes.empty() && hasVideo)
        targets.timecodes = fs::path(targets.script).replace_extension(".timecodes.txt").string();

    std::vector<std::pair<std::string, std::string>> files{{targets.script, EncodeScriptText(document, source)}};
    if (!targets.timecodes.empty())
        files.emplace_back(targets.timecodes, TimecodesText(frames, clip));
    if (!targets.ranges.empty())
        files.emplace_back(targets.ranges, RangesText(document, frames));

    // Compares resolved paths, so links and ".." do not hide that two names are one file.
    // weakly_canonical also accepts a target that does not exist yet, as most targets do not.
    const auto sameFile = [](const std::string& a, const std::string& b) {
        std::error_code error;
        return fs::weakly_canonical(fs::absolute(a), error) == fs::weakly_canonical(fs::absolute(b), error);
    };
    for (std::size_t i = 0; i < files.size(); ++i) {
        const std::string& path = files[i].first;
        // Checked regardless of force, which only permits replacing other files.
        for (const std::string& own : {source.scriptPath, source.projectPath})
            if (sameFile(path, own))
                throw ExportError("\"" + path + "\" is the project's " + std::string(own == source.scriptPath ? "source script" : "file")
                                  + "; choose another name to write to");
        for (std::size_t j = 0; j < i; ++j)
            if (sameFile(path, files[j].first))
                throw ExportError("\"" + path + "\" is named for two of the files; give each its own name");
        std::error_code error;
        // symlink_status looks at the link itself, so a link whose target is gone still counts as
        // existing.
        if (!targets.force && fs::symlink_status(path, error).type() != fs::file_type::not_found)
            throw ExportError("\"" + path + "\" exists; pass --force to replace it");
    }
    std::vector<std::string> written;
    for (const auto& [path, text] : files) {
        WriteFileAtomically(path, text);
        written.push_back(path);
    }
    return written;
}

} // namespace Project
