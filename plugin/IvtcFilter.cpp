// The Fieldloom manual IVTC filter: weaves pairs of single fields, chosen by the user's action codes
// in the project document, into progressive frames. All decisions are made at creation
// (IvtcPlan.h); a frame request fetches the two planned fields and copies their lines into alternate
// rows of a new frame, or builds the frame from one field (OneFieldFrame.h).
#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <optional>
#include <new>
#include <string>
#include <vector>

#include "plugin/ErrorText.h"
#include "plugin/IvtcPlan.h"
#include "plugin/MetricsFilter.h"
#include "plugin/OneFieldFrame.h"
#include "plugin/VSRef.h"
#include "project/FieldOrder.h"
#include "project/PlanInput.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "vsabi/VapourSynth4.h"
#include "vsabi/VideoInfo.h"

namespace {

using Ivtc::CreationError;
using Plugin::FrameRef;
using Plugin::NewFrameRef;
using Plugin::NodeRef;

struct IvtcData {
    IvtcData(VSNode* fieldClip, const VSAPI* vsapi) : fields(fieldClip, vsapi) {}

    NodeRef fields;
    VSVideoInfo outputInfo{};
    std::shared_ptr<const std::vector<Ivtc::PlannedFrame>> plan;
    // The order the project's fields were split in, when it records one: fields of another order
    // (or of no order, never split) are refused at frame time, when their _Field is known.
    std::optional<bool> recordedTopFieldFirst;
};

// Both fixed texts are literals, so reporting them composes nothing when memory has run out.
constexpr const char* kOutOfMemory = "IVTC: there is not enough memory to create the filter";
constexpr const char* kFrameOutOfMemory = "IVTC: there is not enough memory to make the frame";

// Supplies the creation fallback text. prefix is empty for messages that already start with "IVTC:
// ", so that it does not appear twice.
void SetCreationError(VSMap* out, const char* prefix, const char* message, const VSAPI* vsapi) noexcept
{
    PluginErrors::SetCreationError(out, prefix, message, kOutOfMemory, vsapi);
}

// The frame context comes third here but first in PluginErrors::SetFrameError.
void SetFrameError(const char* prefix, const char* message, VSFrameContext* frameCtx, const VSAPI* vsapi) noexcept
{
    PluginErrors::SetFrameError(frameCtx, prefix, message, kFrameOutOfMemory, vsapi);
}

// A film cycle's fields become its output frames: the frame rate is scaled by 4/10, a frame's
// duration by 10/4. A video cycle's frames each last two fields.
constexpr int64_t kFrameRateFactorNum = Schema::kOutputFramesPerCycle;
constexpr int64_t kFrameRateFactorDen = Schema::kFieldsPerCycle;
constexpr int64_t kFieldsPerVideoFrame = Schema::kFieldsPerCycle / Schema::kVideoFramesPerCycle;

// projectFile is the project's text itself when isRawText is set, otherwise a path. Parse and read
// failures become a CreationError that says which source failed; other exceptions, such as
// std::bad_alloc, pass through to CreateIvtc.
nlohmann::json ReadDocument(const std::string& projectFile, bool isRawText)
{
    try {
        return isRawText ? Project::ParseDocument(projectFile) : Project::ReadProjectFile(projectFile);
    } catch (const nlohmann::json::exception& e) {
        throw CreationError(std::string("IVTC: invalid JSON in the project: ") + e.what());
    } catch (const std::runtime_error& e) { // reading, decompressing or bounding the project
        // A path names the file; the project's text itself is no name to quote.
        throw CreationError("IVTC: cannot read " + (isRawText ? "the project text" : "project file \"" + projectFile + "\"")
                            + ": " + e.what());
    }
}

// What the project argument holds, by kRawProjectArgument.
enum class ProjectForm { FilePath = 0, Text = 1, PlanInput = 2 };

ProjectForm ReadProjectForm(const VSMap* in, const VSAPI* vsapi)
{
    int error = peSuccess;
    const int64_t rawProject = vsapi->mapGetInt(in, Schema::kRawProjectArgument, 0, &error);
    if (error != peSuccess) // an optional argument; the signature makes it an integer when present
        return ProjectForm::FilePath;
    if (rawProject < 0 || rawProject > 2)
        throw CreationError(std::string("IVTC: ") + Schema::kRawProjectArgument
                            + " must be 0 (a project file path), 1 (the project text) or 2 (the tool's planner "
                              "input), not "
                            + std::to_string(rawProject));
    return static_cast<ProjectForm>(rawProject);
}

// The clip the project records against the filter's: its field count checked now, its field order
// kept for the frames.
void CheckRecordedClip(const nlohmann::json& members, int fieldCount, std::optional<bool>& recordedTopFieldFirst)
{
    Ivtc::CheckFieldCount(members, fieldCount);
    recordedTopFieldFirst = Project::RecordedClipOf(members).topFieldFirst;
}

// The plan of the tool's planner input that a live filter holds, which the next plan made from the
// tool's input starts from: the tool rebuilds its output after every undo or R while the filter of the
// clip before is still alive, and a plan that differs in a few cycles is made by planning those again
// (Ivtc::Replan). Only a weak reference, so that it costs no memory once its filter is gone; filters
// are made on several threads.
std::mutex g_LastPlanMutex;
std::weak_ptr<const Ivtc::KeptPlan> g_LastPlan;

std::shared_ptr<const std::vector<Ivtc::PlannedFrame>> PlanOfInput(const Project::PlanInput& input, int fieldCount)
{
    std::shared_ptr<const Ivtc::KeptPlan> last;
    {
        const std::lock_guard<std::mutex> lock(g_LastPlanMutex);
        last = g_LastPlan.lock();
    }
    auto plan = std::make_shared<const Ivtc::KeptPlan>(last ? Ivtc::Replan(*last, input, fieldCount)
                                                            : Ivtc::PlanKept(input, fieldCount));
    {
        const std::lock_guard<std::mutex> lock(g_LastPlanMutex);
        g_LastPlan = plan;
    }
    // The frames, holding the whole kept plan alive.
    return {plan, &plan->frames};
}

// The plan of the project argument in its form, and the field order the project records.
std::shared_ptr<const std::vector<Ivtc::PlannedFrame>> PlanOfProject(const std::string& project, ProjectForm form, int fieldCount,
                                              std::optional<bool>& recordedTopFieldFirst)
{
    if (form == ProjectForm::PlanInput) {
        std::optional<Project::PlanInput> input;
        try {
            input = Project::DecodePlanInput(project);
        } catch (const std::exception& e) {
            throw CreationError(std::string("IVTC: invalid JSON in the planner input: ") + e.what());
        }
        if (!input)
            throw CreationError("IVTC: the planner input is damaged (it is made only by the Fieldloom tool)");
        CheckRecordedClip(input->members, fieldCount, recordedTopFieldFirst);
        return PlanOfInput(*input, fieldCount);
    }
    nlohmann::json document = ReadDocument(project, form == ProjectForm::Text);
    const Project::DocumentRelease release(document);
    CheckRecordedClip(document, fieldCount, recordedTopFieldFirst);
    return std::make_shared<const std::vector<Ivtc::PlannedFrame>>(Ivtc::PlanOutputFrames(document, fieldCount));
}

std::string ReadProjectArgument(const VSMap* in, const VSAPI* vsapi)
{
    int error = peSuccess;
    const char* data = vsapi->mapGetData(in, Schema::kProjectFileArgument, 0, &error);
    // The size is asked for only after the data was found; error then covers both calls, so the
    // one test below catches a failure of either.
    const int size = error == peSuccess ? vsapi->mapGetDataSize(in, Schema::kProjectFileArgument, 0, &error) : 0;
    if (error != peSuccess || !data)
        throw CreationError(std::string("IVTC: ") + Schema::kProjectFileArgument + " is required");
    // Copied by length rather than up to the first zero byte, and independent of the input map
    // afterwards.
    return std::string(data, static_cast<std::size_t>(size));
}

// One output format and size are fixed at creation and used for every new frame, and WeavePlanes
// takes its row sizes from the top field alone. Both need fields that all share one format and
// size.
void CheckConstantFormat(const VSVideoInfo& fieldInfo)
{
    if (!VideoInfo::HasConstantFormatAndSize(fieldInfo))
        throw CreationError("IVTC: the clip must have a constant format and frame size");
}

bool HasVideoFrames(const std::vector<Ivtc::PlannedFrame>& plan)
{
    return std::any_of(plan.begin(), plan.end(), [](const Ivtc::PlannedFrame& frame) { return frame.video; });
}

// Frames built from one field need a kernel for their samples; half floats have none.
void CheckOneFieldFormat(const std::vector<Ivtc::PlannedFrame>& plan, const VSVideoFormat& format)
{
    const bool builds = std::any_of(plan.begin(), plan.end(), [](const Ivtc::PlannedFrame& frame) {
        return frame.build == Ivtc::FrameBuild::OneField;
    });
    if (builds && format.sampleType == stFloat && format.bytesPerSample != 4)
        throw CreationError("IVTC: frames built from one field need integer or 32-bit float samples; convert the "
                            "clip to 32-bit float (or choose another no-match handling for those frames)");
}

VSVideoInfo OutputVideoInfo(const VSVideoInfo& fieldInfo, const std::vector<Ivtc::PlannedFrame>& plan)
{
    VSVideoInfo info = fieldInfo;
    info.height = fieldInfo.height * 2;
    info.numFrames = static_cast<int>(plan.size());
    if (HasVideoFrames(plan)) { // film and video frames together: a variable frame rate, per frame
        info.fpsNum = 0;
        info.fpsDen = 0;
    } else if (fieldInfo.fpsNum != 0 || fieldInfo.fpsDen != 0) { // 0/0, a variable frame rate, stays as it is
        const auto rate = Ivtc::ScaleRational({fieldInfo.fpsNum, fieldInfo.fpsDen}, kFrameRateFactorNum,
                                              kFrameRateFactorDen);
        if (!rate)
            throw CreationError("IVTC: the clip's frame rate " + std::to_string(fieldInfo.fpsNum) + "/"
                                + std::to_string(fieldInfo.fpsDen) + " cannot be scaled by 2/5");
        info.fpsNum = rate->num;
        info.fpsDen = rate->den;
    }
    return info;
}

// Which lines a field gives, by its _Field and the project's recorded order (Ivtc::IsTopField).
bool IsTopField(const IvtcData& data, const VSFrame* field, int position, const VSAPI* vsapi)
{
    int error = peSuccess;
    const int64_t parity = vsapi->mapGetInt(vsapi->getFramePropertiesRO(field), "_Field", 0, &error);
    return Ivtc::IsTopField(error == peSuccess ? std::optional<int64_t>(parity) : std::nullopt, position,
                            data.recordedTopFieldFirst);
}

// Durations are per field in the input; a film frame lasts 5/2 of one, a video frame two. One that
// cannot be scaled is dropped rather than left at the field's length.
void ScaleDuration(VSMap* props, bool video, const VSAPI* vsapi)
{
    using Schema::kDurationDenProperty;
    using Schema::kDurationNumProperty;
    int numError = peSuccess;
    int denError = peSuccess;
    const int64_t num = vsapi->mapGetInt(props, kDurationNumProperty, 0, &numError);
    const int64_t den = vsapi->mapGetInt(props, kDurationDenProperty, 0, &denError);
    if (numError == peUnset && denError == peUnset)
        return;
    const auto duration = numError != peSuccess || denError != peSuccess ? std::nullopt
        : video ? Ivtc::ScaleRational({num, den}, kFieldsPerVideoFrame, 1)
                : Ivtc::ScaleRational({num, den}, kFrameRateFactorDen, kFrameRateFactorNum);
    if (duration && duration->num > 0) {
        vsapi->mapSetInt(props, kDurationNumProperty, duration->num, maReplace);
        vsapi->mapSetInt(props, kDurationDenProperty, duration->den, maReplace);
    } else {
        vsapi->mapDeleteKey(props, kDurationNumProperty);
        vsapi->mapDeleteKey(props, kDurationDenProperty);
    }
}

std::optional<OneFieldFrame::SampleKind> SampleKindOf(const VSVideoFormat& format)
{
    if (format.sampleType == stFloat)
        return format.bytesPerSample == 4 ? std::optional(OneFieldFrame::SampleKind::Float32) : std::nullopt;
    return format.bytesPerSample == 1 ? OneFieldFrame::SampleKind::Uint8 : OneFieldFrame::SampleKind::Uint16;
}

void BuildFromOneField(VSFrame* output, const VSFrame* field, bool fieldIsTop, const VSVideoFormat& format,
                       const VSAPI* vsapi)
{
    const OneFieldFrame::SampleKind kind = *SampleKindOf(format); // the creation refused any other
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        OneFieldFrame::BuildPlane({kind, format.bitsPerSample, vsapi->getFrameWidth(field, plane),
                                   vsapi->getFrameHeight(field, plane), fieldIsTop, vsapi->getReadPtr(field, plane),
                                   vsapi->getStride(field, plane), vsapi->getWritePtr(output, plane),
                                   vsapi->getStride(output, plane)});
    }
}

// Top rows go to the even output rows and bottom rows to the odd ones: field row 3 fills output
// rows 6 and 7. output must have twice the field's rows in each plane.
void WeavePlanes(VSFrame* output, const VSFrame* top, const VSFrame* bottom, const VSVideoFormat& format,
                 const VSAPI* vsapi)
{
    for (int plane = 0; plane < format.numPlanes; ++plane) {
        // Only the samples are copied, not the padding up to the stride, because the three frames
        // may have different strides.
        const std::size_t rowBytes = static_cast<std::size_t>(vsapi->getFrameWidth(top, plane)) * format.bytesPerSample;
        const int fieldRows = vsapi->getFrameHeight(top, plane);
        const ptrdiff_t outputStride = vsapi->getStride(output, plane);
        uint8_t* outputRow = vsapi->getWritePtr(output, plane);
        const ptrdiff_t topStride = vsapi->getStride(top, plane);
        const ptrdiff_t bottomStride = vsapi->getStride(bottom, plane);
        const uint8_t* topRow = vsapi->getReadPtr(top, plane);
        const uint8_t* bottomRow = vsapi->getReadPtr(bottom, plane);
        for (int row = 0; row < fieldRows; ++row) {
            std::memcpy(outputRow, topRow, rowBytes);
            std::memcpy(outputRow + outputStride, bottomRow, rowBytes);
            outputRow += 2 * outputStride;
            topRow += topStride;
            bottomRow += bottomStride;
        }
    }
}

void SetOutputProperties(VSFrame* output, int frameNumber, const Ivtc::PlannedFrame& planned, int topField,
                         int bottomField, const VSAPI* vsapi)
{
    VSMap* props = vsapi->getFramePropertiesRW(output);
    vsapi->mapDeleteKey(props, "_Field");
    vsapi->mapSetInt(props, "_FieldBased", 0, maReplace);
    ScaleDuration(props, planned.video, vsapi);
    const int64_t fields[2] = {topField, bottomField};
    vsapi->mapSetIntArray(props, Schema::kFieldsProperty, fields, 2);
    if (planned.IsFrozen(frameNumber)) {
        const std::string shownFrame = std::to_string(planned.shownFrame);
        vsapi->mapSetData(props, Schema::kFreezeFrameProperty, shownFrame.data(),
                          static_cast<int>(shownFrame.size()), dtUtf8, maReplace);
    } else {
        vsapi->mapDeleteKey(props, Schema::kFreezeFrameProperty);
    }
}

const VSFrame* OneFieldOutputFrame(const IvtcData& data, int frameNumber, VSFrameContext* frameCtx, VSCore* core,
                                   const VSAPI* vsapi)
{
    const Ivtc::PlannedFrame& planned = (*data.plan)[static_cast<std::size_t>(frameNumber)];
    const FrameRef field(vsapi->getFrameFilter(planned.firstField, data.fields.Get(), frameCtx), vsapi);
    const bool isTop = IsTopField(data, field.Get(), planned.firstField, vsapi);
    NewFrameRef output(vsapi->newVideoFrame(&data.outputInfo.format, data.outputInfo.width, data.outputInfo.height,
                                            field.Get(), core),
                       vsapi);
    BuildFromOneField(output.Get(), field.Get(), isTop, data.outputInfo.format, vsapi);
    SetOutputProperties(output.Get(), frameNumber, planned, planned.firstField, planned.firstField, vsapi);
    return output.Release();
}

const VSFrame* WeaveFrame(const IvtcData& data, int frameNumber, VSFrameContext* frameCtx, VSCore* core,
                          const VSAPI* vsapi)
{
    const Ivtc::PlannedFrame& planned = (*data.plan)[static_cast<std::size_t>(frameNumber)];
    if (planned.build == Ivtc::FrameBuild::OneField)
        return OneFieldOutputFrame(data, frameNumber, frameCtx, core, vsapi);
    const FrameRef first(vsapi->getFrameFilter(planned.firstField, data.fields.Get(), frameCtx), vsapi);
    const FrameRef second(vsapi->getFrameFilter(planned.secondField, data.fields.Get(), frameCtx), vsapi);
    const bool firstIsTop = IsTopField(data, first.Get(), planned.firstField, vsapi);
    // The plan pairs fields of alternating position; fields whose _Field says otherwise cannot make
    // a correct picture, and showing one woven anyway would hide the fault in the final encode.
    if (firstIsTop == IsTopField(data, second.Get(), planned.secondField, vsapi)) {
        const std::string message = "fields " + std::to_string(planned.firstField) + " and "
            + std::to_string(planned.secondField) + ", woven for output frame " + std::to_string(frameNumber)
            + ", have the same _Field";
        SetFrameError("IVTC: ", message.c_str(), frameCtx, vsapi);
        return nullptr;
    }
    const VSFrame* top = firstIsTop ? first.Get() : second.Get();
    const VSFrame* bottom = firstIsTop ? second.Get() : first.Get();
    NewFrameRef output(vsapi->newVideoFrame(&data.outputInfo.format, data.outputInfo.width,
                                            data.outputInfo.height, top, core),
                       vsapi);
    WeavePlanes(output.Get(), top, bottom, data.outputInfo.format, vsapi);
    SetOutputProperties(output.Get(), frameNumber, planned, firstIsTop ? planned.firstField : planned.secondField,
                        firstIsTop ? planned.secondField : planned.firstField, vsapi);
    return output.Release();
}

const VSFrame* VS_CC GetIvtcFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext* frameCtx,
                                  VSCore* core, const VSAPI* vsapi) noexcept
{
    const auto& data = *static_cast<const IvtcData*>(instanceData);
    if (activationReason == arInitial) {
        const Ivtc::PlannedFrame& planned = (*data.plan)[static_cast<std::size_t>(n)];
        vsapi->requestFrameFilter(planned.firstField, data.fields.Get(), frameCtx);
        if (planned.secondField != planned.firstField)
            vsapi->requestFrameFilter(planned.secondField, data.fields.Get(), frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady)
        return nullptr;
    try {
        return WeaveFrame(data, n, frameCtx, core, vsapi);
    } catch (const std::exception& e) {
        SetFrameError("IVTC: ", e.what(), frameCtx, vsapi);
    } catch (...) {
        vsapi->setFilterError("IVTC: unexpected failure", frameCtx);
    }
    return nullptr;
}

void VS_CC FreeIvtc(void* instanceData, VSCore*, const VSAPI*) noexcept
{
    delete static_cast<IvtcData*>(instanceData);
}

void VS_CC CreateIvtc(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi) noexcept
{
    try {
        int error = peSuccess;
        VSNode* fieldClip = vsapi->mapGetNode(in, "clip", 0, &error);
        if (error != peSuccess || !fieldClip)
            throw CreationError("IVTC: clip is required");
        auto data = std::make_unique<IvtcData>(fieldClip, vsapi);
        const VSVideoInfo& fieldInfo = *vsapi->getVideoInfo(fieldClip);
        CheckConstantFormat(fieldInfo);
        data->plan = PlanOfProject(ReadProjectArgument(in, vsapi), ReadProjectForm(in, vsapi), fieldInfo.numFrames,
                                   data->recordedTopFieldFirst);
        CheckOneFieldFormat(*data->plan, fieldInfo.format);
        data->outputInfo = OutputVideoInfo(fieldInfo, *data->plan);

        const VSFilterDependency dependency{fieldClip, rpGeneral};
        const VSVideoInfo outputInfo = data->outputInfo;
        // The core owns the instance data from here on and frees it with FreeIvtc.
        vsapi->createVideoFilter(out, Schema::kIvtcFunction, &outputInfo, GetIvtcFrame, FreeIvtc, fmParallel, &dependency, 1,
                                 data.release(), core);
    } catch (const CreationError& e) {
        SetCreationError(out, "", e.what(), vsapi);
    } catch (const std::bad_alloc&) {
        vsapi->mapSetError(out, kOutOfMemory);
    } catch (const std::exception& e) {
        SetCreationError(out, "IVTC: ", e.what(), vsapi);
    } catch (...) {
        vsapi->mapSetError(out, "IVTC: unexpected failure");
    }
}

} // namespace

// The host calls this once on loading the plugin. It names the plugin and registers both the IVTC
// function and the metrics filter in the same namespace.
VS_EXTERNAL_API(void) VapourSynthPluginInit2(VSPlugin* plugin, const VSPLUGINAPI* vspapi)
{
    vspapi->configPlugin(Schema::kPluginIdentifier, Schema::kPluginNamespace, "Fieldloom manual IVTC",
                         VS_MAKE_VERSION(1, 0), VAPOURSYNTH_API_VERSION, 0, plugin);
    // The ":opt" lets scripts leave the flag out, which ReadRawProjectFlag reads as a path. The
    // names come from Schema, as in the functions that read the arguments, so the two cannot drift
    // apart.
    const std::string arguments = std::string("clip:vnode;") + Schema::kProjectFileArgument + ":data;"
        + Schema::kRawProjectArgument + ":int:opt;";
    vspapi->registerFunction(Schema::kIvtcFunction, arguments.c_str(), "clip:vnode;", CreateIvtc, nullptr, plugin);
    Plugin::RegisterMetrics(plugin, vspapi);
}
