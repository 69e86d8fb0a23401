// Loading the script and building the field clip from its output: the workspace's side of the
// evaluation and the field split of video/ClipSteps.h, with the slot images and the status line.
#include "diagnostics/Diagnostics.h"
#include "project/FieldOrder.h"
#include "video/ClipSteps.h"
#include "video/pipeline/Pipeline.h"
#include "video/FrameRequests.h"
#include "video/ScriptError.h"
#include "workspace/ExampleLayer.h"

namespace {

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

} // namespace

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

    const Video::ScriptEvaluation evaluation = Video::EvaluateScript(*m_VSSAPI, path);
    m_Script = evaluation.script;
    if (!m_Script) {
        Diagnostics::Printf("%s\n", evaluation.error.c_str());
        return;
    }
    // After a failed evaluation nothing of the script is used.
    if (!evaluation.ran) {
        Diagnostics::Printf("Error loading file: %s\n", evaluation.error.c_str());
        // A traceback is many lines; the status line shows the one that says what and where.
        const std::string summary = Video::ScriptErrorSummary(evaluation.error, path);
        if (!summary.empty())
            Diagnostics::Printf("%s\n", summary.c_str());
        return;
    }
    VSCore* core = m_VSSAPI->getCore(m_Script);
    VSCoreInfo coreInfo{};
    m_VSAPI->getCoreInfo(core, &coreInfo);
    if (coreInfo.maxFramebufferSize > Video::kCoreFrameCacheBytes)
        m_VSAPI->setMaxCacheSize(Video::kCoreFrameCacheBytes, core);
    if (VSNode* output = Video::ScriptOutputClip(*m_VSSAPI, m_Script))
        m_VSAPI->freeNode(output);
    else
        Diagnostics::Printf("The script %s sets no output clip at index 0\n", path.c_str());
    BuildFieldClip(buildOutput);
}

void ExampleLayer::BuildFieldClip(bool buildOutput)
{
    Video::ReleaseOutputClip(*this);
    ReleaseFieldClip(*this);
    VSNode* source = Video::ScriptOutputClip(*m_VSSAPI, m_Script);
    if (!source)
        return; // the load has said so
    const Video::FieldSplit split = Video::PlanFieldSplit(*m_VSAPI, source, Project::AssumedTopFieldFirst(m_Project));
    if (!split.possible) {
        m_VSAPI->freeNode(source);
        return;
    }
    m_AssumedTopFieldFirst = split.topFieldFirst;
    VSCore* core = m_VSSAPI->getCore(m_Script);
    m_FieldNode = Video::ToDisplayRgb(*this, core, SeparateFields(core, source), Video::kScriptClip);
    if (!m_FieldNode)
        return;

    std::tie(m_FieldWidth, m_FieldHeight, m_FieldCount) = Video::ReplaceSlotImages(*m_VSAPI, m_FieldNode, m_FieldImages);

    if (buildOutput)
        RebuildOutput();
}
