// The output clip: the script's clip split into fields, handed with the project document to the IVTC
// filter, and made showable.
#include "project/PlanInput.h"
#include "project/VideoRanges.h"
#include "video/ClipSteps.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace Video {

void ReleaseOutputClip(ExampleLayer& layer)
{
    // The preview is made over the output and runs in the script's environment: it goes first.
    layer.m_PresetPreview.Stop(*layer.m_VSAPI);
    if (layer.m_OutputNode)
        layer.m_VSAPI->freeNode(layer.m_OutputNode);
    layer.m_OutputNode = nullptr;
    layer.m_OutputFrameCount = 0;
    layer.m_OutputVideoCycles.clear();
    for (auto& image : layer.m_OutputImages)
        image.reset();
    layer.ForgetFrames(Video::Clip::Output);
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

    // The filter receives the source's own fields; only its result is converted for display.
    VSCore* core = m_VSSAPI->getCore(m_Script);
    m_OutputNode = Video::ToDisplayRgb(*this, core, ApplyIVTC(core, SeparateFields(core, source)),
                                       "The IVTC filter's clip");
    if (!m_OutputNode)
        return;

    std::tie(m_OutputWidth, m_OutputHeight, m_OutputFrameCount) =
        Video::ReplaceSlotImages(*m_VSAPI, m_OutputNode, m_OutputImages);
    m_OutputVideoCycles = Project::VideoCycles(m_Project); // as the filter planned it
}

VSNode* ExampleLayer::ApplyIVTC(VSCore* core, VSNode* clip)
{
    return Video::ApplyIvtc(*m_VSAPI, core, clip, Project::ExtractPlanInput(m_Project), m_IvtcPluginCandidates);
}
