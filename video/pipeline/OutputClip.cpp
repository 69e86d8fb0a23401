// The output clip: the script's clip split into fields, handed with the project document to the IVTC
// filter, and made showable.
#include <climits>
#include <exception>
#include <string>

#include "project/ProjectFile.h"
#include "project/Schema.h"
#include "diagnostics/Diagnostics.h"
#include "video/pipeline/Pipeline.h"
#include "workspace/ExampleLayer.h"

namespace {

constexpr Video::FilterFunction kIvtc{Schema::kPluginIdentifier, Schema::kIvtcFunction};
constexpr int kScriptOutputIndex = 0;
// The project argument holds the document text itself rather than the path of a project file.
constexpr int64_t kRawProject = 1;

} // namespace

namespace Video {

void ReleaseOutputClip(ExampleLayer& layer)
{
    if (layer.m_OutputNode)
        layer.m_VSAPI->freeNode(layer.m_OutputNode);
    layer.m_OutputNode = nullptr;
    layer.m_OutputFrameCount = 0;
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

    VSNode* source = m_VSSAPI->getOutputNode(m_Script, kScriptOutputIndex);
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
}

VSNode* ExampleLayer::ApplyIVTC(VSCore* core, VSNode* clip)
{
    return Video::ApplyFilterStep(*m_VSAPI, core, kIvtc, clip, [this](VSMap* arguments) {
        std::string document;
        try {
            document = Project::SerializeDocument(m_Project);
        } catch (const std::exception& error) {
            Diagnostics::Printf("%s\n", error.what());
            return false;
        }
        if (document.size() > static_cast<size_t>(INT_MAX)) {
            Diagnostics::Write("The project document is too large to hand to the IVTC filter\n");
            return false;
        }
        // The map keeps its own copy, so the document may change as soon as the call returns.
        m_VSAPI->mapSetData(arguments, Schema::kProjectFileArgument, document.data(),
                            static_cast<int>(document.size()), dtUtf8, maReplace);
        m_VSAPI->mapSetInt(arguments, Schema::kRawProjectArgument, kRawProject, maReplace);
        return true;
    });
}
