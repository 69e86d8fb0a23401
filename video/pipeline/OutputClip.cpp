// The output clip: the script's clip split into fields, handed with the planner's input of the
// project document to the IVTC filter, and made showable; built on the UI thread when a clip is
// loaded, and away from it for R, undo and redo, with the newest request's clip swapped in.
#include "project/PlanInput.h"
#include "project/VideoRanges.h"
#include "video/ClipSteps.h"
#include "project/Schema.h"
#include "video/OutputBuild.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace Video {
namespace {

// The output clip of the layer is node (null for none), built with those video cycles: its slot
// images are new and its frames have a new generation.
void InstallOutputClip(ExampleLayer& layer, VSNode* node, Project::RangeSet videoCycles)
{
    // The preview is made over the output and runs in the script's environment: it goes first.
    layer.m_PresetPreview.Stop(*layer.m_VSAPI);
    if (layer.m_OutputNode)
        layer.m_VSAPI->freeNode(layer.m_OutputNode);
    layer.m_OutputNode = node;
    layer.m_OutputFrameCount = 0;
    layer.m_OutputVideoCycles.clear();
    for (auto& image : layer.m_OutputImages)
        image.reset();
    layer.ForgetFrames(Video::Clip::Output);
    if (!node)
        return;
    std::tie(layer.m_OutputWidth, layer.m_OutputHeight, layer.m_OutputFrameCount) =
        Video::ReplaceSlotImages(*layer.m_VSAPI, node, layer.m_OutputImages);
    layer.m_OutputVideoCycles = std::move(videoCycles);
}

} // namespace

void ReleaseOutputClip(ExampleLayer& layer)
{
    // A rebuild on its way was asked for on what is let go here.
    layer.m_OutputBuilder->Cancel();
    InstallOutputClip(layer, nullptr, {});
}

} // namespace Video

void ExampleLayer::RebuildOutput()
{
    if (!m_Script)
        return;
    m_OutputOutOfDate = false;
    Video::ReleaseOutputClip(*this);
    // Whatever follows, the field slots of a freshly loaded script are due, also when no output
    // clip can be built.
    m_NeedsRefresh = true;
    // Without a field clip the load has said why; the output is built from the same source.
    if (!m_FieldNode)
        return;

    VSNode* source = Video::ScriptOutputClip(*m_VSSAPI, m_Script);
    if (!source)
        return;
    // The shape of a frame of the source: the cells keep it when the filter cannot give a clip.
    const VSVideoInfo& sourceInfo = *m_VSAPI->getVideoInfo(source);
    m_OutputWidth = sourceInfo.width;
    m_OutputHeight = sourceInfo.height;

    VSCore* core = m_VSSAPI->getCore(m_Script);
    // A load or an open may have changed the document outside an edit: it is read whole here.
    m_PlanInput.Forget();
    VSNode* output = Video::BuildOutputClip(*m_VSAPI, core, source, m_AssumedTopFieldFirst, m_PlanInput.Of(m_Project),
                                            m_IvtcPluginCandidates);
    Video::InstallOutputClip(*this, output, Project::VideoCycles(m_Project)); // as the filter planned it
}

void ExampleLayer::RequestOutputRebuild()
{
    if (!m_Script)
        return;
    // The script's clip and the core come from VSScript on this thread, and a plugin is loaded only
    // here, so that the worker only makes filters: without a field clip, or while the core lacks the
    // plugin, the rebuild runs at once (and says why it cannot build).
    VSCore* core = m_VSSAPI->getCore(m_Script);
    VSNode* source = m_FieldNode && m_VSAPI->getPluginByID(Schema::kPluginIdentifier, core)
        ? Video::ScriptOutputClip(*m_VSSAPI, m_Script)
        : nullptr;
    if (!source) {
        RebuildOutput();
        return;
    }
    const VSAPI* vsapi = m_VSAPI;
    const auto release = [vsapi](VSNode* node) { vsapi->freeNode(node); };
    // Everything the job reads is a value taken now: the document goes on changing meanwhile.
    m_OutputBuilder->Post([vsapi, core, release, source = std::shared_ptr<VSNode>(source, release),
                           topFieldFirst = m_AssumedTopFieldFirst, input = m_PlanInput.Of(m_Project),
                           candidates = m_IvtcPluginCandidates, revision = m_History.Revision(),
                           videoCycles = Project::VideoCycles(m_Project)]() mutable {
        VSNode* clip = Video::BuildOutputClip(*vsapi, core, vsapi->addNodeRef(source.get()), topFieldFirst, input,
                                              candidates);
        return Video::BuiltOutput{revision, std::move(videoCycles),
                                  clip ? std::shared_ptr<VSNode>(clip, release) : nullptr};
    });
}

void ExampleLayer::TakeRebuiltOutput()
{
    std::optional<Video::BuiltOutput> built = m_OutputBuilder->TakeNewest();
    if (!built)
        return;
    // Out of date still when the document changed after it was asked for.
    m_OutputOutOfDate = built->revision != m_History.Revision();
    m_NeedsRefresh = true;
    Video::InstallOutputClip(*this, built->clip ? m_VSAPI->addNodeRef(built->clip.get()) : nullptr,
                             std::move(built->videoCycles));
}

bool ExampleLayer::OutputRebuildPending() const
{
    return m_OutputBuilder->Pending();
}

ExampleLayer::OutputClipView ExampleLayer::CurrentOutput() const
{
    return {m_OutputNode, m_Fetch.generations.Current(Video::Clip::Output), m_OutputFrameCount, &m_OutputVideoCycles,
            m_OutputOutOfDate};
}

VSNode* ExampleLayer::ApplyIVTC(VSCore* core, VSNode* clip)
{
    return Video::ApplyIvtc(*m_VSAPI, core, clip, m_PlanInput.Of(m_Project), m_IvtcPluginCandidates);
}
