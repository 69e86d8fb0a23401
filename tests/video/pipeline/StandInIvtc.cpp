// A stand-in for the IVTC filter under its identifier, for the cases that the real filter never
// produces: a freeze property that holds an integer, a filter that refuses its arguments, an output
// of a chosen length. It also hands back what the workspace passed, as frame properties.
//
// The filter function with the real one's arguments: output frame n is input field n, unchanged, with
//   "StandIn_ProjectFile"  the kProjectFileArgument bytes, "StandIn_TypeHint" their type hint, and
//   "StandIn_RawProject"   the kRawProjectArgument value.
// The document text steers it through plain substrings:
//   "stand_in_refuse"      creation fails with "IVTC: the stand-in refuses this project";
//   "stand_in_freeze_int"  every frame's kFreezeFrameProperty is the integer 7;
//   "stand_in_freeze_text" every frame's kFreezeFrameProperty is the text "frame <n>" plus a zero
//                          byte and "tail" (the label ends at the zero byte);
//   "stand_in_frames_N"    the output has N frames (N ≤ input fields), else 2/5 of the fields;
//   "stand_in_gate:PATH|"  a slow filter whose creation the test lets finish: creation opens the FIFO
//                          PATH, writes a byte to the FIFO PATH.started (which the test reads to know
//                          that creation is under way), and returns once a byte arrives on PATH. The
//                          waits are bounded, so that a test that never opens the gate fails rather
//                          than hangs.
// Every frame also has "StandIn_Creation": how many stand-ins this process had made when this one
// was, itself included.
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <string_view>

#include "project/Schema.h"
#include "vsabi/VapourSynth4.h"

using namespace Schema;

namespace {

enum class FreezeKind { None, Integer, Text };

struct StandIn {
    VSNode* source = nullptr;
    VSVideoInfo vi{};
    std::string projectFile;
    int typeHint = dtUnknown;
    int64_t rawProject = -1;
    FreezeKind freeze = FreezeKind::None;
    int64_t creation = 0;
};

std::atomic<int64_t> g_Creations{0};

constexpr int kGateTimeoutMs = 60'000;

void WaitAtTheGate(const std::string& document)
{
    constexpr std::string_view kKnob = "stand_in_gate:";
    const size_t at = document.find(kKnob);
    if (at == std::string::npos)
        return;
    const size_t begin = at + kKnob.size();
    const std::string gate = document.substr(begin, document.find('|', begin) - begin);
    const int gateEnd = open(gate.c_str(), O_RDONLY | O_NONBLOCK);
    const int started = open((gate + ".started").c_str(), O_WRONLY | O_NONBLOCK);
    if (started >= 0) {
        const char byte = 1;
        // A write that fails leaves the test waiting in vain, and it fails.
        [[maybe_unused]] const ssize_t written = write(started, &byte, 1);
        close(started);
    }
    if (gateEnd < 0)
        return;
    pollfd wait{gateEnd, POLLIN, 0};
    poll(&wait, 1, kGateTimeoutMs);
    close(gateEnd);
}

const VSFrame* VS_CC StandInGetFrame(int n, int activationReason, void* instanceData, void**, VSFrameContext* frameCtx,
                                     VSCore* core, const VSAPI* vsapi)
{
    const StandIn* standIn = static_cast<const StandIn*>(instanceData);
    if (activationReason == arInitial) {
        vsapi->requestFrameFilter(n, standIn->source, frameCtx);
        return nullptr;
    }
    if (activationReason != arAllFramesReady)
        return nullptr;
    const VSFrame* field = vsapi->getFrameFilter(n, standIn->source, frameCtx);
    VSFrame* frame = vsapi->copyFrame(field, core);
    vsapi->freeFrame(field);
    VSMap* properties = vsapi->getFramePropertiesRW(frame);
    vsapi->mapSetData(properties, "StandIn_ProjectFile", standIn->projectFile.data(),
                      static_cast<int>(standIn->projectFile.size()), dtBinary, maReplace);
    vsapi->mapSetInt(properties, "StandIn_TypeHint", standIn->typeHint, maReplace);
    vsapi->mapSetInt(properties, "StandIn_RawProject", standIn->rawProject, maReplace);
    vsapi->mapSetInt(properties, "StandIn_Creation", standIn->creation, maReplace);
    if (standIn->freeze == FreezeKind::Integer) {
        vsapi->mapSetInt(properties, kFreezeFrameProperty, 7, maReplace);
    } else if (standIn->freeze == FreezeKind::Text) {
        const std::string label = "frame " + std::to_string(n) + std::string(1, '\0') + "tail";
        vsapi->mapSetData(properties, kFreezeFrameProperty, label.data(), static_cast<int>(label.size()), dtUtf8,
                          maReplace);
    }
    return frame;
}

void VS_CC StandInFree(void* instanceData, VSCore*, const VSAPI* vsapi)
{
    StandIn* standIn = static_cast<StandIn*>(instanceData);
    vsapi->freeNode(standIn->source);
    delete standIn;
}

void VS_CC StandInCreate(const VSMap* in, VSMap* out, void*, VSCore* core, const VSAPI* vsapi)
{
    int error = peSuccess;
    auto* standIn = new StandIn;
    const char* text = vsapi->mapGetData(in, kProjectFileArgument, 0, &error);
    standIn->projectFile.assign(text, static_cast<size_t>(vsapi->mapGetDataSize(in, kProjectFileArgument, 0, &error)));
    standIn->typeHint = vsapi->mapGetDataTypeHint(in, kProjectFileArgument, 0, &error);
    int rawError = peSuccess;
    standIn->rawProject = vsapi->mapGetInt(in, kRawProjectArgument, 0, &rawError);
    if (rawError != peSuccess)
        standIn->rawProject = -1;

    const std::string& document = standIn->projectFile;
    WaitAtTheGate(document);
    if (document.find("stand_in_refuse") != std::string::npos) {
        delete standIn;
        vsapi->mapSetError(out, "IVTC: the stand-in refuses this project");
        return;
    }
    if (document.find("stand_in_freeze_int") != std::string::npos)
        standIn->freeze = FreezeKind::Integer;
    else if (document.find("stand_in_freeze_text") != std::string::npos)
        standIn->freeze = FreezeKind::Text;

    standIn->source = vsapi->mapGetNode(in, "clip", 0, &error);
    standIn->vi = *vsapi->getVideoInfo(standIn->source);
    const int fields = standIn->vi.numFrames;
    standIn->vi.numFrames = fields * 2 / 5;
    const size_t frames = document.find("stand_in_frames_");
    if (frames != std::string::npos) {
        const int wanted = std::atoi(document.c_str() + frames + 16);
        standIn->vi.numFrames = wanted < fields ? wanted : fields;
    }
    standIn->creation = ++g_Creations;
    VSFilterDependency dependency{standIn->source, rpStrictSpatial};
    vsapi->createVideoFilter(out, kIvtcFunction, &standIn->vi, StandInGetFrame, StandInFree, fmParallel, &dependency, 1,
                             standIn, core);
}

} // namespace

VS_EXTERNAL_API(void) VapourSynthPluginInit2(VSPlugin* plugin, const VSPLUGINAPI* vspapi)
{
    vspapi->configPlugin(kPluginIdentifier, kPluginNamespace, "Fieldloom IVTC stand-in", VS_MAKE_VERSION(1, 0),
                         VAPOURSYNTH_API_VERSION, 0, plugin);
    const std::string arguments =
        std::string("clip:vnode;") + kProjectFileArgument + ":data;" + kRawProjectArgument + ":int:opt;";
    vspapi->registerFunction(kIvtcFunction, arguments.c_str(), "clip:vnode;", StandInCreate, nullptr, plugin);
}
