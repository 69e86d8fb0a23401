// Evaluating the script and building the field clip, and the filter step that every clip of the
// workspace is built with.
#include "diagnostics/Diagnostics.h"
#include "project/FieldOrder.h"
#include "project/Schema.h"
#include "video/pipeline/Pipeline.h"
#include "video/FrameRequests.h"
#include "video/ScriptError.h"
#include "vsabi/VideoInfo.h"
#include "workspace/ExampleLayer.h"

namespace {

constexpr Video::FilterFunction kSeparateFields{"com.vapoursynth.std", "SeparateFields"};
constexpr Video::FilterFunction kSpline36{"com.vapoursynth.resize", "Spline36"};
// BT.709 in the ITU-T H.273 numbering: the matrix for YUV sources whose frames name none.
constexpr int64_t kMatrixBt709 = 1;
constexpr int kScriptOutputIndex = 0;
constexpr const char* kScriptClip = "The script's clip";

void ReleaseFieldClip(ExampleLayer& layer)
{
    if (layer.m_FieldNode)
        layer.m_VSAPI->freeNode(layer.m_FieldNode);
    layer.m_FieldNode = nullptr;
    layer.m_FieldWidth = 0;
    layer.m_FieldHeight = 0;
    layer.m_FieldCount = 0;
    for (auto& image : layer.m_FieldImages)
        image.reset();
    layer.ForgetFrames(Video::Clip::Fields);
}

// Whether the clip's first frame states a field order. A first frame that cannot be made counts as
// stating one: the fetch of the fields then reports the failure itself.
bool StatesFieldOrder(const VSAPI& vsapi, VSNode* clip)
{
    const VSFrame* frame = vsapi.getFrame(0, clip, nullptr, 0);
    if (!frame)
        return true;
    int error = peSuccess;
    const int64_t fieldBased = vsapi.mapGetInt(vsapi.getFramePropertiesRO(frame), Schema::kFieldBasedProperty, 0, &error);
    vsapi.freeFrame(frame);
    return Project::StatedTopFieldFirst(error == peSuccess ? std::optional<int64_t>(fieldBased) : std::nullopt)
        .has_value();
}

bool IsDisplayRgb(const VSVideoFormat& format)
{
    return format.colorFamily == cfRGB && format.sampleType == stInteger && format.bitsPerSample == 8;
}

} // namespace

namespace Video {

VSNode* ApplyFilterStep(const VSAPI& vsapi, VSCore* core, const FilterFunction& function, VSNode* clip,
                        const FilterArguments& setArguments)
{
    if (!clip)
        return nullptr;
    VSMap* arguments = vsapi.createMap();
    VSPlugin* plugin = vsapi.getPluginByID(function.pluginId, core);
    // Handed over before anything can fail, so that freeing the arguments releases the clip on every
    // path.
    vsapi.mapConsumeNode(arguments, "clip", clip, maReplace);
    if (!plugin) {
        Diagnostics::Printf("%s filter \"%s\" is not available in this VapourSynth installation\n", function.name,
                            function.pluginId);
        vsapi.freeMap(arguments);
        return nullptr;
    }
    if (setArguments && !setArguments(arguments)) {
        vsapi.freeMap(arguments);
        return nullptr;
    }

    VSMap* result = vsapi.invoke(plugin, function.name, arguments);
    int error = peSuccess;
    VSNode* node = nullptr;
    if (const char* message = vsapi.mapGetError(result)) {
        Diagnostics::Printf("%s\n", message);
    } else {
        node = vsapi.mapGetNode(result, "clip", 0, &error);
        if (error != peSuccess)
            Diagnostics::Printf("%s gave no clip\n", function.name);
    }
    vsapi.freeMap(arguments);
    vsapi.freeMap(result);
    return node;
}

bool HasConstantFormatAndSize(const VSAPI& vsapi, VSNode* clip, const char* whose)
{
    const VSVideoInfo& info = *vsapi.getVideoInfo(clip);
    if (!VideoInfo::HasConstantFormat(info)) {
        Diagnostics::Printf("%s varies in format from frame to frame; only a clip of one format can be shown\n",
                            whose);
        return false;
    }
    if (!VideoInfo::HasConstantSize(info)) {
        Diagnostics::Printf("%s varies in frame size; only a clip of one frame size can be shown\n", whose);
        return false;
    }
    return true;
}

VSNode* ToDisplayRgb(ExampleLayer& layer, VSCore* core, VSNode* clip, const char* whose)
{
    if (!clip)
        return nullptr;
    if (!HasConstantFormatAndSize(*layer.m_VSAPI, clip, whose)) {
        layer.m_VSAPI->freeNode(clip);
        return nullptr;
    }
    if (IsDisplayRgb(layer.m_VSAPI->getVideoInfo(clip)->format))
        return clip;
    return layer.ConvertToRGB24(core, clip);
}

} // namespace Video

VSNode* ExampleLayer::SeparateFields(VSCore* core, VSNode* clip)
{
    if (!m_AssumedTopFieldFirst)
        return Video::ApplyFilterStep(*m_VSAPI, core, kSeparateFields, clip);
    const int64_t topFieldFirst = *m_AssumedTopFieldFirst ? 1 : 0;
    return Video::ApplyFilterStep(*m_VSAPI, core, kSeparateFields, clip, [this, topFieldFirst](VSMap* arguments) {
        m_VSAPI->mapSetInt(arguments, "tff", topFieldFirst, maReplace);
        return true;
    });
}

VSNode* ExampleLayer::ConvertToRGB24(VSCore* core, VSNode* clip)
{
    if (!clip)
        return nullptr;
    // Only YUV needs a matrix; Gray and RGB of other depths convert without one, and a matrix given
    // for them would be taken as a request to treat them as YUV.
    const bool needsMatrix = m_VSAPI->getVideoInfo(clip)->format.colorFamily == cfYUV;
    return Video::ApplyFilterStep(*m_VSAPI, core, kSpline36, clip, [this, needsMatrix](VSMap* arguments) {
        m_VSAPI->mapSetInt(arguments, "format", pfRGB24, maReplace);
        if (needsMatrix)
            m_VSAPI->mapSetInt(arguments, "matrix_in", kMatrixBt709, maReplace);
        return true;
    });
}

void ExampleLayer::LoadScript(const std::string& path, bool buildOutput)
{
    // Both nodes go before the script: a node keeps its core, and with it the core's frame cache,
    // alive, so the old core's memory would otherwise still be held while the new script runs.
    Video::ReleaseOutputClip(*this);
    ReleaseFieldClip(*this);
    if (m_Script)
        m_VSSAPI->freeScript(m_Script);
    // A failed request stops the fetching for the script that caused it, not for the next one.
    m_FrameError = false;

    m_Script = m_VSSAPI->createScript(nullptr);
    if (!m_Script) {
        Diagnostics::Write("VapourSynth could not create a script environment\n");
        return;
    }
    // The script's own folder is the working directory while it runs, so relative paths inside it
    // resolve there.
    m_VSSAPI->evalSetWorkingDir(m_Script, 1);
    // After a failed evaluation VSScript leaves the outputs undefined: nothing of the script is used.
    if (m_VSSAPI->evaluateFile(m_Script, path.c_str()) != 0) {
        const char* error = m_VSSAPI->getError(m_Script);
        const std::string text = error ? error : "";
        Diagnostics::Printf("Error loading file: %s\n", text.c_str());
        // A traceback is many lines; the status line shows the one that says what and where.
        const std::string summary = Video::ScriptErrorSummary(text, path);
        if (!summary.empty())
            Diagnostics::Printf("%s\n", summary.c_str());
        return;
    }
    VSCore* core = m_VSSAPI->getCore(m_Script);
    VSCoreInfo coreInfo{};
    m_VSAPI->getCoreInfo(core, &coreInfo);
    if (coreInfo.maxFramebufferSize > Video::kCoreFrameCacheBytes)
        m_VSAPI->setMaxCacheSize(Video::kCoreFrameCacheBytes, core);
    if (VSNode* output = m_VSSAPI->getOutputNode(m_Script, kScriptOutputIndex))
        m_VSAPI->freeNode(output);
    else
        Diagnostics::Printf("The script %s sets no output clip at index 0\n", path.c_str());
    BuildFieldClip(buildOutput);
}

void ExampleLayer::BuildFieldClip(bool buildOutput)
{
    Video::ReleaseOutputClip(*this);
    ReleaseFieldClip(*this);
    VSNode* source = m_VSSAPI->getOutputNode(m_Script, kScriptOutputIndex);
    if (!source)
        return; // the load has said so
    // Checked before the splitter, which refuses such a clip with a less telling message.
    if (!Video::HasConstantFormatAndSize(*m_VSAPI, source, kScriptClip)) {
        m_VSAPI->freeNode(source);
        return;
    }
    m_AssumedTopFieldFirst.reset();
    if (!StatesFieldOrder(*m_VSAPI, source)) {
        m_AssumedTopFieldFirst = Project::AssumedTopFieldFirst(m_Project);
        Diagnostics::Printf("%s\n", Project::AssumedFieldOrderMessage(*m_AssumedTopFieldFirst).c_str());
    }
    VSCore* core = m_VSSAPI->getCore(m_Script);
    m_FieldNode = Video::ToDisplayRgb(*this, core, SeparateFields(core, source), kScriptClip);
    if (!m_FieldNode)
        return;

    std::tie(m_FieldWidth, m_FieldHeight, m_FieldCount) = Video::ReplaceSlotImages(*m_VSAPI, m_FieldNode, m_FieldImages);

    if (buildOutput)
        RebuildOutput();
}
