// The output clip: the script's clip split into fields, handed with the planner's input of the
// project document to the IVTC filter, and made showable; built on the UI thread when a clip is
// loaded, and away from it for R, undo, redo, a change of field order and while the review view keeps
// it current, with the newest request's clip swapped in over the old pictures.
#include "project/PlanInput.h"
#include "project/VideoRanges.h"
#include "video/ClipSteps.h"
#include "project/Schema.h"
#include "video/OutputBuild.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace Video {
namespace {

// How a new output clip takes the place of the old one in the slots.
enum class SlotsOnSwap {
    // Every slot starts empty (a load, a release): nothing of the old clip is worth showing.
    Empty,
    // The old pictures stay, dimmed, until the new clip's have arrived (a rebuild of the same
    // source): a slot whose picture is of another generation is drawn as the previous one.
    KeepOldPictures,
};

// The output clip of the layer is clips (none for null), built with those video cycles: its frames
// have a new generation.
void InstallOutputClip(ExampleLayer& layer, OutputClips clips, Project::RangeSet videoCycles, SlotsOnSwap slots)
{
    // The preview is made over the output and runs in the script's environment: it goes first.
    layer.m_PresetPreview.Stop(*layer.m_VSAPI);
    for (VSNode** node : {&layer.m_OutputNode, &layer.m_OutputFilteredNode}) {
        if (*node)
            layer.m_VSAPI->freeNode(*node);
        *node = nullptr;
    }
    layer.m_OutputNode = clips.shown;
    layer.m_OutputFilteredNode = clips.filtered;
    layer.m_OutputFrameCount = 0;
    layer.m_OutputVideoCycles.clear();
    layer.ForgetFrames(Video::Clip::Output);
    const VSVideoInfo* info = clips.shown ? layer.m_VSAPI->getVideoInfo(clips.shown) : nullptr;
    const bool keep = slots == SlotsOnSwap::KeepOldPictures && info && layer.m_OutputImages[0] &&
                      info->width == layer.m_OutputWidth && info->height == layer.m_OutputHeight;
    if (!keep) {
        for (auto& image : layer.m_OutputImages)
            image.reset();
        layer.m_OutputShown.fill({});
    }
    if (!info)
        return;
    if (keep)
        layer.m_OutputFrameCount = info->numFrames;
    else
        std::tie(layer.m_OutputWidth, layer.m_OutputHeight, layer.m_OutputFrameCount) =
            Video::ReplaceSlotImages(*layer.m_VSAPI, clips.shown, layer.m_OutputImages, layer.m_OutputShown);
    layer.m_OutputVideoCycles = std::move(videoCycles);
}

} // namespace

void ReleaseOutputClip(ExampleLayer& layer)
{
    // A rebuild on its way was asked for on what is let go here.
    layer.m_OutputBuilder->Cancel();
    InstallOutputClip(layer, {}, {}, SlotsOnSwap::Empty);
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
    const Video::OutputClips clips = Video::BuildOutputClips(*m_VSAPI, core, source, m_AssumedTopFieldFirst,
                                                             m_PlanInput.Of(m_Project), m_IvtcPluginCandidates);
    // As the filter planned it.
    Video::InstallOutputClip(*this, clips, Project::VideoCycles(m_Project), Video::SlotsOnSwap::Empty);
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
    const auto held = [release](VSNode* node) { return node ? std::shared_ptr<VSNode>(node, release) : nullptr; };
    m_OutputBuilder->requestedRevision = m_History.Revision();
    // Everything the job reads is a value taken now: the document goes on changing meanwhile.
    m_OutputBuilder->Post([vsapi, core, held, source = held(source), topFieldFirst = m_AssumedTopFieldFirst,
                           input = m_PlanInput.Of(m_Project), candidates = m_IvtcPluginCandidates,
                           revision = m_History.Revision(), videoCycles = Project::VideoCycles(m_Project)]() mutable {
        const Video::OutputClips clips = Video::BuildOutputClips(*vsapi, core, vsapi->addNodeRef(source.get()),
                                                                 topFieldFirst, input, candidates);
        return Video::BuiltOutput{revision, std::move(videoCycles), held(clips.shown), held(clips.filtered)};
    });
}

void ExampleLayer::KeepOutputCurrent()
{
    const bool requested = OutputRebuildPending() && m_OutputBuilder->requestedRevision == m_History.Revision();
    if (m_Script && m_OutputOutOfDate && !requested)
        RequestOutputRebuild();
}

void ExampleLayer::TakeRebuiltOutput()
{
    std::optional<Video::BuiltOutput> built = m_OutputBuilder->TakeNewest();
    if (!built)
        return;
    // Out of date still when the document changed after it was asked for.
    m_OutputOutOfDate = built->revision != m_History.Revision();
    m_NeedsRefresh = true;
    const auto reference = [this](const std::shared_ptr<VSNode>& node) {
        return node ? m_VSAPI->addNodeRef(node.get()) : nullptr;
    };
    Video::InstallOutputClip(*this, {reference(built->filtered), reference(built->clip)}, std::move(built->videoCycles),
                             Video::SlotsOnSwap::KeepOldPictures);
}

bool ExampleLayer::OutputRebuildPending() const
{
    return m_OutputBuilder->Pending();
}

ExampleLayer::OutputClipView ExampleLayer::CurrentOutput() const
{
    return {m_OutputNode, m_OutputFilteredNode, m_Fetch.generations.Current(Video::Clip::Output), m_OutputFrameCount,
            &m_OutputVideoCycles, m_OutputOutOfDate};
}
