// Loading the script and building the field clip from its output: the workspace's side of the
// evaluation and the field split of video/ClipSteps.h, with the slot images and the status line; and
// reloading it in place, keeping the project, with the script evaluated again on a worker.
#include <algorithm>
#include <optional>
#include <utility>

#include "diagnostics/Diagnostics.h"
#include "project/FieldOrder.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/RangeText.h"
#include "video/ClipSteps.h"
#include "video/ScriptReload.h"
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

// Says why the evaluation gave nothing to use; false then.
bool ReportEvaluation(const Video::ScriptEvaluation& evaluation, const std::string& path)
{
    if (!evaluation.script) {
        Diagnostics::Printf("%s\n", evaluation.error.c_str());
        return false;
    }
    // After a failed evaluation nothing of the script is used.
    if (!evaluation.ran) {
        Diagnostics::Printf("Error loading file: %s\n", evaluation.error.c_str());
        // A traceback is many lines; the status line shows the one that says what and where.
        const std::string summary = Video::ScriptErrorSummary(evaluation.error, path);
        if (!summary.empty())
            Diagnostics::Printf("%s\n", summary.c_str());
        return false;
    }
    return true;
}

} // namespace

void ExampleLayer::LoadScript(const std::string& path, bool buildOutput)
{
    // A reload on its way is of the script this one replaces.
    m_Reloader->Cancel();
    // Both nodes go before the script: a node keeps its core, and with it the core's frame cache,
    // alive, so the old core's memory would otherwise still be held while the new script runs.
    Video::ReleaseOutputClip(*this);
    ReleaseFieldClip(*this);
    if (m_Script)
        m_VSSAPI->freeScript(m_Script);
    m_Script = nullptr;
    // In place: a load (New, Open) goes on at once with what it evaluated, and its workspace has no
    // clip of its own to show meanwhile.
    TakeEvaluatedScript(Video::EvaluateAndCheck(*m_VSAPI, *m_VSSAPI, path, Video::kCoreFrameCacheBytes), path,
                        buildOutput);
}

void ExampleLayer::TakeEvaluatedScript(Video::CheckedScript checked, const std::string& path, bool buildOutput)
{
    Video::ReleaseOutputClip(*this);
    ReleaseFieldClip(*this);
    const Video::ScriptEvaluation evaluation = checked.Release();
    if (m_Script && m_Script != evaluation.script)
        m_VSSAPI->freeScript(m_Script);
    // A failed request stops the fetching for the script that caused it, not for the next one.
    m_FrameError = false;
    m_Script = evaluation.script;
    if (!ReportEvaluation(evaluation, path))
        return;
    m_SourceWarning = std::move(checked.sourceWarning);
    if (m_SourceWarning)
        Diagnostics::Printf("%s\n", m_SourceWarning->c_str());
    if (!checked.setsOutput)
        Diagnostics::Printf("The script %s sets no output clip at index 0\n", path.c_str());
    BuildFieldClip(buildOutput);
}

bool ExampleLayer::ReloadScript()
{
    if (m_ScriptPath.empty() || m_Project.is_null()) {
        Diagnostics::Write("There is no script to reload: start a project from a script or open one first\n");
        return false;
    }
    // The script runs again on the reloader's worker while the last good clip stays on screen;
    // TakeReloadedScript takes it once it is done.
    m_Reloader->Post([vsapi = m_VSAPI, vssapi = m_VSSAPI, path = m_ScriptPath] {
        return Video::EvaluateAndCheck(*vsapi, *vssapi, path, Video::kCoreFrameCacheBytes);
    });
    Diagnostics::Printf("Reloading %s...\n", m_ScriptPath.c_str());
    return true;
}

bool ExampleLayer::ReloadPending() const
{
    return m_Reloader->Pending();
}

std::optional<bool> ExampleLayer::TakeReloadedScript()
{
    std::optional<Video::CheckedScript> checked = m_Reloader->TakeNewest();
    if (!checked)
        return std::nullopt;
    // Only a script that ran and gives a clip replaces the last good one.
    if (!checked->setsOutput) {
        if (ReportEvaluation(checked->Evaluation(), m_ScriptPath))
            Diagnostics::Printf("The script %s sets no output clip at index 0\n", m_ScriptPath.c_str());
        Diagnostics::Printf("The reload of %s failed (see the Messages log); the last clip that loaded stays on "
                            "screen\n",
                            m_ScriptPath.c_str());
        return false;
    }
    const int before = m_FieldCount;
    TakeEvaluatedScript(std::move(*checked), m_ScriptPath, false);
    // The project, its undo history and the place stay; a clip that changed length is said, and the
    // decisions for fields it no longer has stay in the document (and in the file when saved).
    if (m_FieldCount > 0)
        m_ActiveCycle = Project::CycleWithinClip(m_ActiveCycle, m_FieldCount);
    const Project::CadenceFill fill = Project::FillMissingFields(m_Project, m_FieldCount);
    // The filling changed the document outside an edit: DocumentReplaced has the filter's input read
    // whole. The output is built in the background too.
    DocumentReplaced();
    RequestOutputRebuild();
    if (m_FieldCount == before)
        Diagnostics::Printf("Reloaded %s: %d fields, as before\n", m_ScriptPath.c_str(), m_FieldCount);
    else if (m_FieldCount > before)
        Diagnostics::Printf("Reloaded %s: the clip now has %d fields (it had %d); filled %d new fields with the "
                            "default cadence\n",
                            m_ScriptPath.c_str(), m_FieldCount, before, std::max(fill.actions, fill.notes));
    else
        Diagnostics::Printf("Warning: reloaded %s: the clip now has %d fields (it had %d); the project keeps its "
                            "decisions for %s, which the clip no longer has, and a save writes them too\n",
                            m_ScriptPath.c_str(), m_FieldCount, before,
                            Project::RangeText("fields", m_FieldCount, before - 1).c_str());
    return true;
}

namespace {

// The field clip anew from the script's clip, in the order the document assumes when the clip states
// none: SeparateFields and the display conversion, filters that plan nothing, so this stays on the UI
// thread. False when there is none (a step said why).
bool SplitScriptIntoFields(ExampleLayer& layer)
{
    ReleaseFieldClip(layer);
    VSNode* source = Video::ScriptOutputClip(*layer.m_VSSAPI, layer.m_Script);
    if (!source)
        return false; // the load has said so
    const Video::FieldSplit split =
        Video::PlanFieldSplit(*layer.m_VSAPI, source, Project::AssumedTopFieldFirst(layer.m_Project));
    if (!split.possible) {
        layer.m_VSAPI->freeNode(source);
        return false;
    }
    layer.m_AssumedTopFieldFirst = split.topFieldFirst;
    VSCore* core = layer.m_VSSAPI->getCore(layer.m_Script);
    layer.m_FieldNode = Video::ToDisplayRgb(*layer.m_VSAPI, core, layer.SeparateFields(core, source), Video::kScriptClip);
    if (!layer.m_FieldNode)
        return false;

    std::tie(layer.m_FieldWidth, layer.m_FieldHeight, layer.m_FieldCount) =
        Video::ReplaceSlotImages(*layer.m_VSAPI, layer.m_FieldNode, layer.m_FieldImages, layer.m_FieldShown);
    // The project records the clip it is open on, which the IVTC filter checks an encode's clip against.
    if (split.fieldsTopFirst)
        Project::RecordClip(layer.m_Project, layer.m_FieldCount, *split.fieldsTopFirst);
    return true;
}

} // namespace

void ExampleLayer::BuildFieldClip(bool buildOutput)
{
    Video::ReleaseOutputClip(*this);
    if (SplitScriptIntoFields(*this) && buildOutput)
        RebuildOutput();
}

void ExampleLayer::SplitFieldsAgain()
{
    if (!m_Script)
        return;
    // The old output stays on screen, dimmed as out of date, while the new one is built in the
    // background; the fields show their new pictures as they arrive.
    m_NeedsRefresh = true;
    SplitScriptIntoFields(*this);
    RequestOutputRebuild();
}
