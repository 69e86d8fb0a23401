// The IVTC filter's planning from any document and field count: it either refuses with a message of
// its own or gives a table in which every frame shows a frame with a matching pair of fields inside
// the clip and of its own cycle (a video cycle's five frames included); the tool's planner input of
// the same document plans the same or refuses alike.
//
// Input: the field count in two bytes, least significant first, then the document's JSON text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "fuzz/FuzzSupport.h"
#include "plugin/IvtcPlan.h"
#include "project/PlanInput.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"

using FuzzSupport::Require;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
    if (size < 2)
        return 0;
    const int fieldCount = data[0] | data[1] << 8;
    nlohmann::json document;
    try {
        document = Project::ParseDocument(std::string(reinterpret_cast<const char*>(data) + 2, size - 2));
    } catch (const std::exception&) {
        return 0;
    }
    const Project::DocumentRelease release(document);

    const auto planOrError = [&](const auto& source, std::vector<Ivtc::PlannedFrame>& plan) -> std::string {
        try {
            plan = Ivtc::PlanOutputFrames(source, fieldCount);
        } catch (const Ivtc::CreationError& error) {
            Require(std::strncmp(error.what(), "IVTC: ", 6) == 0);
            return error.what();
        }
        return {};
    };
    std::vector<Ivtc::PlannedFrame> plan;
    const std::string refusal = planOrError(document, plan);
    if (document.is_object()) {
        std::string bytes;
        try {
            bytes = Project::EncodePlanInput(Project::ExtractPlanInput(document));
        } catch (const std::exception&) {
            bytes.clear(); // members the tool could not write either (invalid UTF-8)
        }
        if (!bytes.empty()) {
            const std::optional<Project::PlanInput> input = Project::DecodePlanInput(bytes);
            Require(input.has_value());
            std::vector<Ivtc::PlannedFrame> fromInput;
            Require(planOrError(*input, fromInput) == refusal && fromInput == plan);
        }
    }
    if (!refusal.empty())
        return 0;

    // A planned document has video cycles the filter accepted; each gives five frames, a film cycle four.
    const Project::RangeSet videoCycles = Project::VideoCycles(document);
    const int cycles = (fieldCount + Schema::kFieldsPerCycle - 1) / Schema::kFieldsPerCycle;
    const Project::CycleOutputFrames last = Project::OutputFramesOfCycle(videoCycles, cycles - 1);
    Require(!plan.empty() && plan.size() <= static_cast<std::size_t>(last.first + last.count));
    const int frameCount = static_cast<int>(plan.size());
    for (int n = 0; n < frameCount; ++n) {
        const Ivtc::PlannedFrame& frame = plan[static_cast<std::size_t>(n)];
        Require(frame.shownFrame >= 0 && frame.shownFrame < frameCount);
        // A frozen frame shows the picture of a frame that has its own match, and stands in for a film
        // frame, lasting as long as one, even where that picture is a video frame's.
        const Ivtc::PlannedFrame& shown = plan[static_cast<std::size_t>(frame.shownFrame)];
        Require(!shown.IsFrozen(frame.shownFrame));
        Require(shown.firstField == frame.firstField && shown.secondField == frame.secondField
                && shown.shownFrame == frame.shownFrame && shown.build == frame.build);
        Require(!frame.IsFrozen(n) || !frame.video);
        Require(frame.firstField >= 0 && frame.firstField < fieldCount);
        Require(frame.secondField >= 0 && frame.secondField < fieldCount);
        // A woven frame pairs fields of opposite parity; one built from one field names it twice.
        if (frame.build == Ivtc::FrameBuild::OneField)
            Require(frame.firstField == frame.secondField);
        else
            Require((frame.firstField - frame.secondField) % 2 != 0);
        if (frame.IsFrozen(n))
            continue;
        // A frame's own fields come from its cycle, the first possibly from the next cycle's start.
        const int cycleStart = Project::PlaceOfOutputFrame(videoCycles, n).cycle * Schema::kFieldsPerCycle;
        Require(frame.secondField >= cycleStart && frame.secondField < cycleStart + Schema::kFieldsPerCycle);
        Require(frame.firstField >= cycleStart && frame.firstField <= cycleStart + Schema::kFieldsPerCycle);
    }
    return 0;
}
