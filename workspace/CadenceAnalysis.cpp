// Cadence analysis in the window, its scheduling: Analysis → "Analyse clip" (Ctrl+Shift+A) runs the
// Metrics pass over the script's fields, a slice of requests per frame so that a frame stays short.
// The measures are kept in the clip's one cache in the user's cache folder, so a clip is measured
// once, whatever the project is saved as, and a project opened later shows its suspects at once. A long clip's analysis
// (after a pass, and after each edit) is made on a worker thread, so that those frames stay short
// too. The stages follow AnalysisStateMachine; this file does what each asks for.
#include "workspace/CadenceAnalysis.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>

#include "analysis/PassThrottle.h"
#include "analysis/Report.h"
#include "analysis/Suggestions.h"
#include "diagnostics/Diagnostics.h"
#include "project/Schema.h"
#include "shell/Walnut/Application.h"
#include "video/ClipSteps.h"
#include "workspace/ExampleLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame's share of the pass: the rest of the frame's 20 ms is the UI's.
constexpr auto kPumpSlice = std::chrono::milliseconds(6);
// Clips up to this many cycles are analysed within the frame (a few milliseconds); a longer one's
// analysis (a third of a second for two hours) is made on a worker thread, so that neither the frame
// that ends a pass nor the one after an edit waits for it.
constexpr std::size_t kCyclesAnalysedInFrame = 1000;

// Pumps a running pass for this frame's share, with at most requestLimit requests in flight (none while
// the user is busy or waits for pictures, Analysis::PassRequestsInFlight); once it has ended, its
// measures become the session's.
void PumpPass(AnalysisSession& session, int requestLimit)
{
    if (!session.pass)
        return;
    session.pass->SetRequestLimit(requestLimit);
    if (session.pass->Pump(Clock::now() + kPumpSlice)) {
        // Only a frame pumps the pass, and the shell draws a frame only when asked: without the
        // request, an idle window would stop the pass after the key's few frames.
        Walnut::Application::RequestRedraw();
        return;
    }
    const Analysis::PassProgress progress = session.pass->Progress();
    if (session.pending.valid())
        session.pending.wait(); // it reads the measures (long done: a pass takes far longer)
    session.measures = session.pass->TakeMeasures();
    session.pass.reset();
    if (!progress.error.empty())
        Diagnostics::Printf("The analysis stopped: %s (%d of %d fields measured, kept for the next run)\n",
                            progress.error.c_str(), progress.measured, progress.total);
    session.state.PassEnded(progress.error.empty());
}

// The analysis of the session's measures for the document as it is, as a job of plain values: it
// must not touch the session but for its measures, which do not change while it runs.
std::function<AnalysisSession::Made()> AnalysisJob(const AnalysisSession& session, const nlohmann::json& document,
                                                   bool writeCache)
{
    return [measures = &session.measures, codes = Analysis::DocumentCodes(document, session.fieldCount),
            sceneChanges = Analysis::DocumentSceneChanges(document), writeCache, cachePath = session.cachePath,
            key = session.key, outputCombs = writeCache ? session.outputCombs : Analysis::OutputCombCache{}] {
        AnalysisSession::Made made;
        if (writeCache) {
            try {
                Analysis::WriteCache(cachePath, key, *measures, outputCombs);
            } catch (const std::exception& e) {
                made.cacheError = e.what();
            }
        }
        made.result = Analysis::AnalyseClip(*measures, codes, sceneChanges);
        return made;
    };
}

void TakeMade(AnalysisSession& session, AnalysisSession::Made made)
{
    session.result = std::move(made.result);
    ++session.resultVersion;
    if (!made.cacheError.empty())
        Diagnostics::Printf("The metrics cache \"%s\" was not written: %s\n", session.cachePath.c_str(),
                            made.cacheError.c_str());
}

// A result became ready: given to the timeline anew, and said once after a complete pass (when the
// store has it, so that the count is the walk's).
void ResultReady(AnalysisSession& session)
{
    session.publishedTo.reset();
    session.announce = session.state.TakeAnnouncement();
}

} // namespace

bool ExampleLayer::OpenAnalysisSession()
{
    m_Analysis.reset();
    if (!m_Script || m_ScriptPath.empty() || !m_Project.is_object())
        return false;
    auto session = std::make_unique<AnalysisSession>(*m_VSAPI);
    session->clip = m_Fetch.generations.Current(Video::Clip::Fields);
    VSCore* core = m_VSSAPI->getCore(m_Script);
    session->fields = SeparateFields(core, m_VSSAPI->getOutputNode(m_Script, 0));
    if (!session->fields)
        return false; // SeparateFields has said why
    const VSVideoInfo info = *m_VSAPI->getVideoInfo(session->fields);
    session->fieldCount = info.numFrames;
    std::string error;
    session->metrics = Analysis::CreateMetricsNode(*m_VSAPI, core, session->fields, error);
    const auto key = session->metrics ? Analysis::KeyOfScript(m_ScriptPath, info.numFrames, Video::FormatName(*m_VSAPI, info),
                                                              m_AssumedTopFieldFirst, error)
                                      : std::nullopt;
    if (!key) {
        Diagnostics::Printf("Cannot analyse the clip: %s\n", error.c_str());
        return false;
    }
    session->key = *key;
    session->cachePath = Analysis::CachePath(session->key);
    Analysis::CacheRead cached = Analysis::ReadCache(session->cachePath, session->key);
    if (!cached.message.empty())
        Diagnostics::Printf("%s\n", cached.message.c_str());
    session->measures = std::move(cached.measures);
    session->outputCombs = std::move(cached.outputCombs);
    session->measures.resize(static_cast<std::size_t>(session->fieldCount));
    session->state.Opened(std::any_of(session->measures.begin(), session->measures.end(),
                                      [](const Analysis::FieldMeasure& m) { return m.measured; }));
    m_Analysis = std::move(session);
    return true;
}

void ExampleLayer::StartAnalysis()
{
    if (m_Analysis && m_Analysis->pass && m_Analysis->pass->Progress().running)
        return;
    if ((!m_Analysis || m_Analysis->clip != m_Fetch.generations.Current(Video::Clip::Fields)) && !OpenAnalysisSession()) {
        if (!m_Script)
            Diagnostics::Write("Open a project or a script first, then analyse its clip\n");
        return;
    }
    if (m_Analysis->fieldCount < Schema::kFieldsPerCycle) {
        Diagnostics::Printf("The clip has %d fields, less than one cycle; there is nothing to analyse\n",
                            m_Analysis->fieldCount);
        return;
    }
    AnalysisSession* session = m_Analysis.get();
    session->pass = std::make_unique<Analysis::MetricsPass>(
        *m_VSAPI, session->metrics, session->measures, Analysis::CoreThreads(*m_VSAPI, m_VSSAPI->getCore(m_Script)));
    session->pass->Start();
    session->state.PassStarted();
}

void ExampleLayer::CancelAnalysis()
{
    if (m_Analysis && m_Analysis->pass)
        m_Analysis->pass->Cancel();
}

void ExampleLayer::UpdateAnalysis()
{
    const uint64_t clip = m_Fetch.generations.Current(Video::Clip::Fields);
    if (m_Analysis && m_Analysis->clip != clip)
        m_Analysis.reset(); // another field clip: its measures are for another one
    if (!m_Analysis && m_Script && !m_ProjectPath.empty() && m_AnalysisTriedClip != clip) {
        // A project opened with a cache beside it shows its analysis without a pass (once per clip:
        // a clip that cannot be analysed says why once).
        m_AnalysisTriedClip = clip;
        OpenAnalysisSession();
    }
    if (!m_Analysis)
        return;
    AnalysisSession& session = *m_Analysis;
    const int coreThreads = m_Script ? Analysis::CoreThreads(*m_VSAPI, m_VSSAPI->getCore(m_Script)) : 1;
    // The input of this frame is noticed already, so the frame of a key asks for nothing before the
    // key's pictures; the pictures of the frame before are those still on their way.
    PumpPass(session, Analysis::PassRequestsInFlight(coreThreads, m_UserActivity.SinceLastInput(Clock::now()),
                                                     m_Fetch.framesPending));
    const uint64_t revision = m_History.Revision();
    bool ready = false;
    if (session.pending.valid() && session.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        TakeMade(session, session.pending.get());
        ready = session.state.JobDone(revision);
    }
    if (const std::optional<AnalysisStateMachine::Job> job = session.state.NextJob(revision)) {
        auto made = AnalysisJob(session, m_Project, job->writeCache);
        if (session.measures.size() / Schema::kFieldsPerCycle <= kCyclesAnalysedInFrame) {
            TakeMade(session, made());
            ready = session.state.JobDone(revision);
        } else {
            session.pending = std::async(std::launch::async, std::move(made));
        }
    }
    // While it is being made, frames keep coming to take it.
    if (session.pending.valid())
        Walnut::Application::RequestRedraw();
    if (ready)
        ResultReady(session);
    PublishSuspects();
}

const Analysis::ClipAnalysis* ExampleLayer::CurrentAnalysis() const
{
    return m_Analysis && m_Analysis->state.State() == AnalysisState::Ready ? &m_Analysis->result : nullptr;
}
