// The IVTC filter's planning from any document and field count: it either refuses with a message of
// its own or gives a table in which every frame shows a frame with a matching pair of fields inside
// the clip; the tool's planner input of the same document plans the same or refuses alike.
//
// Input: the field count in two bytes, least significant first, then the document's JSON text.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>

#include "plugin/IvtcPlan.h"
#include "project/PlanInput.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"

namespace {

void Require(bool condition)
{
    if (!condition)
        std::abort();
}

} // namespace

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

    const int cycles = (fieldCount + Schema::kFieldsPerCycle - 1) / Schema::kFieldsPerCycle;
    Require(!plan.empty() && plan.size() <= static_cast<std::size_t>(cycles * Schema::kOutputFramesPerCycle));
    const int frameCount = static_cast<int>(plan.size());
    for (int n = 0; n < frameCount; ++n) {
        const Ivtc::PlannedFrame& frame = plan[static_cast<std::size_t>(n)];
        Require(frame.shownFrame >= 0 && frame.shownFrame < frameCount);
        // A frozen frame shows the picture of a frame that has its own match.
        const Ivtc::PlannedFrame& shown = plan[static_cast<std::size_t>(frame.shownFrame)];
        Require(shown == frame && !shown.IsFrozen(frame.shownFrame));
        Require(frame.firstField >= 0 && frame.firstField < fieldCount);
        Require(frame.secondField >= 0 && frame.secondField < fieldCount);
        Require((frame.firstField - frame.secondField) % 2 != 0);
        if (frame.IsFrozen(n))
            continue;
        // A frame's own fields come from its cycle, the first possibly from the next cycle's start.
        const int cycleStart = n / Schema::kOutputFramesPerCycle * Schema::kFieldsPerCycle;
        Require(frame.secondField >= cycleStart && frame.secondField < cycleStart + Schema::kFieldsPerCycle);
        Require(frame.firstField >= cycleStart && frame.firstField <= cycleStart + Schema::kFieldsPerCycle);
    }
    return 0;
}
