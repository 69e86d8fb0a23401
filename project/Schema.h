// The project document's vocabulary, in one place: its JSON keys, the cycle geometry, the action
// codes and their meaning, the default cadence, and the names the tool and the IVTC filter share (the
// plugin's identifier and the frame properties it sets). The tool, the plugin, the tests and the
// benchmarks all spell these through this header, so a change of one rule is a change of one line.
#pragma once

#include <array>
#include <cstdint>

namespace Schema {

// Cycle geometry: a cycle is ten consecutive fields that become four output frames. Cycle c covers
// fields 10c to 10c + 9 and output frames 4c to 4c + 3.
constexpr int kFieldsPerCycle = 10;
constexpr int kOutputFramesPerCycle = 4;
// The field strip shows a cycle's ten fields and the first field of the next cycle, in slot 10.
constexpr int kFieldSlots = kFieldsPerCycle + 1;
constexpr int kNextCycleSlot = kFieldsPerCycle;

// Action codes. Codes 2k and 2k + 1 put a field into output frame k of its cycle, the low bit being
// the field's parity; 8 puts it into no frame; 9 is written by the key of output frame 3 over slot 10
// (the next cycle's first field), where 2k + parity would name a frame of the wrong cycle.
constexpr int kNoOutputFrame = 8;
constexpr int kNextCycleFrame3Code = 9;
constexpr int kHighestCode = 9;

constexpr int OutputFrameOfCode(int code) { return code / 2; }
constexpr int ParityOfCode(int code) { return code % 2; }
// The code that puts a field of the given parity (0 or 1) into output frame k of its own cycle.
constexpr int CodeOf(int outputFrame, int parity) { return 2 * outputFrame + parity; }
// Codes 0 to 7: the field goes into a frame of its own cycle.
constexpr bool IsFrameCode(int code) { return code >= 0 && code < CodeOf(kOutputFramesPerCycle, 0); }
// How many distinct codes there are (0 to kHighestCode), e.g. the size of a table indexed by code.
constexpr int kCodeCount = kHighestCode + 1;

// The default 2:3 cadence, at position field mod 10.
constexpr std::array<int, kFieldsPerCycle> kCadenceCodes{0, 1, 2, 3, 8, 5, 4, 8, 6, 7};
constexpr std::array<const char*, kFieldsPerCycle> kCadenceNotes{"A", "A", "B", "B", "B", "C", "C", "D", "D", "D"};

// The document's members.
// The version of the document's layout, a whole number: 1 is the first to carry it, and a document
// without it (written before it existed) reads as version 0, whose members are the same.
constexpr const char* kFormatVersionKey = "fieldloom_format";
constexpr int kFormatVersion = 1;
constexpr const char* kActionsKey = "ivtc_actions";
constexpr const char* kNotesKey = "notes";
constexpr const char* kSceneChangesKey = "scene_changes";
constexpr const char* kNoMatchKey = "no_match_handling";
constexpr const char* kGarbageKey = "project_garbage";
constexpr const char* kScriptFileKey = "script_file";
// Beside "script_file" in "project_garbage": the script's path relative to the project file's folder
// when it was saved, tried when the absolute one is gone (the two were moved together).
constexpr const char* kScriptFileRelativeKey = "script_file_relative";
constexpr const char* kActiveCycleKey = "active_cycle";
// The field order the tool assumes for a clip whose frames state none, and its two values.
constexpr const char* kAssumedFieldOrderKey = "assumed_field_order";
constexpr const char* kTopFieldFirstValue = "top_field_first";
constexpr const char* kBottomFieldFirstValue = "bottom_field_first";
// What a project records of the clip it is open on, at every load, so that the IVTC filter can
// refuse another: its number of fields and the order they come in (kTopFieldFirstValue or
// kBottomFieldFirstValue, the order the fields were split in). A project written before these were
// recorded has neither, and its clip is not checked.
constexpr const char* kFieldCountKey = "clip_fields";
constexpr const char* kFieldOrderKey = "clip_field_order";
// The frame property that states a frame's field order, and its two values that do.
constexpr const char* kFieldBasedProperty = "_FieldBased";
constexpr int kFieldBasedBottomFirst = 1;
constexpr int kFieldBasedTopFirst = 2;
// The value of a "no_match_handling" member that makes a frame without a match show the next frame.
constexpr const char* kNoMatchNextValue = "Next";
// The value that makes the filter build a frame without a match from its one field alone, by
// vertical interpolation.
constexpr const char* kNoMatchOneFieldValue = "OneField";

// Cycles that stay video: an array of [first cycle, last cycle] pairs, both included. A video cycle
// gives five output frames instead of four, fields 2j and 2j + 1 of the cycle woven as they are,
// each lasting two fields (30000/1001 frames a second for NTSC) where a film frame lasts five halves.
constexpr const char* kVideoRangesKey = "video_ranges";
constexpr int kVideoFramesPerCycle = kFieldsPerCycle / 2;

// Cycles the user has looked at and accepted as they are: an array of cycle numbers, ascending. They
// leave the cycles that need a look, and the analysis marks no suggestion in them.
constexpr const char* kReviewedCyclesKey = "reviewed_cycles";

// Filter presets: an object from each preset's name to {"python": its VapourSynth Python, which
// transforms the variable `clip`, "output_ranges": [[first, last], ...] the output frames it is
// applied to, both included}. They are the user's code: only the exported encode script and the
// preview with presets run them.
constexpr const char* kPresetsKey = "presets";
constexpr const char* kPresetPythonKey = "python";
constexpr const char* kPresetRangesKey = "output_ranges";

// The IVTC filter plugin, as the tool looks it up and as the plugin registers itself.
constexpr const char* kPluginIdentifier = "tools.varnel.ivtc";
constexpr const char* kPluginNamespace = "fieldloom";
constexpr const char* kIvtcFunction = "IVTC";
// The function's arguments besides "clip": the project (a file path, the document text itself when
// kRawProjectArgument is 1, or the tool's planner input, project/PlanInput.h, when it is 2).
constexpr const char* kProjectFileArgument = "projectfile";
constexpr const char* kRawProjectArgument = "rawproject";
// The measuring filter of the same plugin: the field clip passed through with kCombProperty and
// kDiffProperty and kLocalDiffProperty on every field.
constexpr const char* kMetricsFunction = "Metrics";
// The plugin's filter that measures whole frames (the IVTC filter's output): each frame passed
// through with kFrameCombProperty, the comb of the frame as it is woven, by the Metrics filter's rule.
constexpr const char* kFrameCombFunction = "FrameComb";

// Frame properties the filter sets on its output frames.
constexpr const char* kFreezeFrameProperty = "Fieldloom_FreezeFrame";
constexpr const char* kFieldsProperty = "Fieldloom_Fields";
// VapourSynth's own properties of a frame's duration, which the filter sets per frame.
constexpr const char* kDurationNumProperty = "_DurationNum";
constexpr const char* kDurationDenProperty = "_DurationDen";

// Frame properties the Metrics filter sets on each field f (values 0 to 1, kNoMetric where there is
// no such pair): "Fieldloom_Comb" holds two floats, the comb of the weave of f with f - 1 and with
// f + 1; "Fieldloom_Diff" one float, the difference of f to f - 2; "Fieldloom_LocalDiff" one float,
// the largest difference of f to f - 2 over its blocks.
constexpr const char* kCombProperty = "Fieldloom_Comb";
constexpr const char* kDiffProperty = "Fieldloom_Diff";
constexpr const char* kLocalDiffProperty = "Fieldloom_LocalDiff";
constexpr double kNoMetric = -1.0;
// The property the FrameComb filter sets on each frame: one float, 0 to 1.
constexpr const char* kFrameCombProperty = "Fieldloom_FrameComb";

} // namespace Schema
