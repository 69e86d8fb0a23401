// Cadence analysis in the window: Analysis → "Analyse clip" (Ctrl+Shift+A) runs the Metrics pass over
// the script's fields, a slice of requests per frame so that a frame stays short, with its progress
// and a Cancel button in Controls. The measures are kept in the cache beside the project (or in the
// user's cache folder), so a clip is measured once and a project opened later shows its suspects at
// once. A long clip's analysis (after a pass, and after each edit) is made on a worker thread, so
// that those frames stay short too. The suspects and each cycle's heat go into the timeline's store, so they join the cycles
// that , and . walk. The suggestions are taken with G (the active cycle), Shift+G (its scene) or the menu (every
// unedited cycle), each one undo step; suggested scene changes are only drawn until S or the menu
// accepts them.
#include "workspace/CadenceAnalysis.h"

#include <algorithm>
#include <cstdio>

#include <imgui.h>

#include "analysis/Report.h"
#include "analysis/Suggestions.h"
#include "diagnostics/Diagnostics.h"
#include "project/ProjectDocument.h"
#include "project/SceneCopy.h"
#include "project/Schema.h"
#include "shell/Walnut/Application.h"
#include "workspace/ExampleLayer.h"
#include "navigation/CycleStates.h"
#include "workspace/KeyTable.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame's share of the pass: the rest of the frame's 20 ms is the UI's.
constexpr auto kPumpSlice = std::chrono::milliseconds(6);
// Clips up to this many cycles are analysed within the frame (a few milliseconds); a longer one's
// analysis (a third of a second for two hours) is made on a worker thread, so that neither the frame
// that ends a pass nor the one after an edit waits for it.
constexpr std::size_t kCyclesAnalysedInFrame = 1000;
constexpr ImU32 kSuggestionMarkColor = 0xFF40E0FF;
constexpr ImU32 kSuggestedSceneColor = 0x800080FF; // the scene bar's orange, half transparent
constexpr float kSceneMarkWidth = 5.0f;
constexpr float kSceneMarkHeight = 60.0f;

std::string FormatName(const VSAPI& vsapi, const VSVideoInfo& info)
{
    char name[32] = "";
    vsapi.getVideoFormatName(&info.format, name);
    return std::string(name) + " " + std::to_string(info.width) + "x" + std::to_string(info.height);
}

} // namespace

bool ExampleLayer::OpenAnalysisSession()
{
    m_Analysis.reset();
    if (!m_Script || m_ScriptPath.empty() || !m_Project.is_object())
        return false;
    auto session = std::make_unique<AnalysisSession>(*m_VSAPI);
    session->script = m_Script;
    VSCore* core = m_VSSAPI->getCore(m_Script);
    session->fields = SeparateFields(core, m_VSSAPI->getOutputNode(m_Script, 0));
    if (!session->fields)
        return false; // SeparateFields has said why
    const VSVideoInfo info = *m_VSAPI->getVideoInfo(session->fields);
    session->fieldCount = info.numFrames;
    std::string error;
    session->metrics = Analysis::CreateMetricsNode(*m_VSAPI, core, session->fields, error);
    const auto key = session->metrics ? Analysis::KeyOfScript(m_ScriptPath, info.numFrames, FormatName(*m_VSAPI, info), error)
                                      : std::nullopt;
    if (!key) {
        Diagnostics::Printf("Cannot analyse the clip: %s\n", error.c_str());
        return false;
    }
    session->key = *key;
    session->cachePath = Analysis::CachePath(m_ProjectPath, m_ScriptPath);
    Analysis::CacheRead cached = Analysis::ReadCache(session->cachePath, session->key);
    if (!cached.message.empty())
        Diagnostics::Printf("%s\n", cached.message.c_str());
    session->measures = std::move(cached.measures);
    session->measures.resize(static_cast<std::size_t>(session->fieldCount));
    m_Analysis = std::move(session);
    return true;
}

void ExampleLayer::StartAnalysis()
{
    if (m_Analysis && m_Analysis->pass && m_Analysis->pass->Progress().running)
        return;
    if ((!m_Analysis || m_Analysis->script != m_Script) && !OpenAnalysisSession()) {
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
}

void ExampleLayer::CancelAnalysis()
{
    if (m_Analysis && m_Analysis->pass)
        m_Analysis->pass->Cancel();
}

void ExampleLayer::UpdateAnalysis()
{
    if (m_Analysis && m_Analysis->script != m_Script)
        m_Analysis.reset(); // another script: its measures are for another clip
    if (!m_Analysis && m_Script && !m_ProjectPath.empty() && m_AnalysisTriedScript != m_Script) {
        // A project opened with a cache beside it shows its analysis without a pass.
        m_AnalysisTriedScript = m_Script;
        if (OpenAnalysisSession() && std::none_of(m_Analysis->measures.begin(), m_Analysis->measures.end(),
                                                  [](const Analysis::FieldMeasure& m) { return m.measured; }))
            m_Analysis.reset();
    }
    if (!m_Analysis)
        return;
    AnalysisSession& session = *m_Analysis;
    if (session.pass) {
        // While pictures the UI asked for are on their way the pass asks for nothing more, so that they
        // do not queue behind it and the cores are free to pack them when they come.
        const bool running = session.pass->Pump(m_FramesPending ? Clock::now() : Clock::now() + kPumpSlice);
        // Only a frame pumps the pass, and the shell draws a frame only when asked: without the
        // request, an idle window would stop the pass after the key's few frames.
        if (running) {
            Walnut::Application::RequestRedraw();
        } else {
            const Analysis::PassProgress progress = session.pass->Progress();
            if (session.pending.valid())
                session.pending.wait(); // it reads the measures (long done: a pass takes far longer)
            session.measures = session.pass->Measures();
            session.pass.reset();
            session.resultStale = true;
            session.cacheDue = true;
            if (!progress.error.empty())
                Diagnostics::Printf("The analysis stopped: %s (%d of %d fields measured, kept for the next run)\n",
                                    progress.error.c_str(), progress.measured, progress.total);
            session.announce = progress.error.empty();
        }
    }
    const Project::EditStep* undo = m_History.NextUndo();
    if (session.analysedSteps != m_History.StepCount() || session.analysedUndo != undo)
        session.resultStale = true;
    bool madeNow = false;
    const auto take = [&](AnalysisSession::Made made) {
        session.result = std::move(made.result);
        if (!made.cacheError.empty())
            Diagnostics::Printf("The metrics cache \"%s\" was not written: %s\n", session.cachePath.c_str(),
                                made.cacheError.c_str());
    };
    if (session.pending.valid()
        && session.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        take(session.pending.get());
        session.analysedSteps = session.pendingSteps;
        session.analysedUndo = session.pendingUndo;
        // Still stale when the document changed while it was made: made again below.
        session.resultStale = session.analysedSteps != m_History.StepCount() || session.analysedUndo != undo;
        madeNow = !session.resultStale;
    }
    if (session.resultStale && !session.pass && !session.pending.valid()) {
        // Plain values only: the job must not touch the session but for its measures.
        auto job = [measures = &session.measures, codes = Analysis::DocumentCodes(m_Project, session.fieldCount),
                    sceneChanges = Analysis::DocumentSceneChanges(m_Project), writeCache = session.cacheDue,
                    cachePath = session.cachePath, key = session.key] {
            AnalysisSession::Made made;
            if (writeCache) {
                try {
                    Analysis::WriteCache(cachePath, key, *measures);
                } catch (const std::exception& e) {
                    made.cacheError = e.what();
                }
            }
            made.result = Analysis::AnalyseClip(*measures, codes, sceneChanges);
            return made;
        };
        session.cacheDue = false;
        if (session.measures.size() / Schema::kFieldsPerCycle <= kCyclesAnalysedInFrame) {
            take(job());
            session.analysedSteps = m_History.StepCount();
            session.analysedUndo = undo;
            session.resultStale = false;
            madeNow = true;
        } else {
            session.pendingSteps = m_History.StepCount();
            session.pendingUndo = undo;
            session.pending = std::async(std::launch::async, std::move(job));
        }
    }
    // While it is being made, frames keep coming to take it.
    if (session.pending.valid())
        Walnut::Application::RequestRedraw();
    if (madeNow) {
        session.published = false;
        int suspects = 0;
        for (const auto& cycle : session.result.cycles)
            suspects += cycle.IsSuspect() ? 1 : 0;
        m_SuspectCount = suspects;
        if (session.announce) {
            session.announce = false;
            const int first = Analysis::NextSuspect(session.result, 0);
            if (first < 0)
                Diagnostics::Printf("Analysis done: no cycle of %zu needs a look\n", session.result.cycles.size());
            else
                Diagnostics::Printf("Analysis done: %d of %zu cycles need a look, the first is cycle %d (%s)\n",
                                    suspects, session.result.cycles.size(), first,
                                    Analysis::DescribeReasons(session.result.cycles[static_cast<std::size_t>(first)].reasons).c_str());
        }
    }

    PublishSuspects();
}

void ExampleLayer::PublishSuspects()
{
    // The timeline's store drops the analysis when it is rebuilt (another clip, a replaced document):
    // the probe cycle losing its mark shows that, and everything is given to it again.
    Navigation::CycleStates& store = m_Navigation.cycles;
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || store.CycleCount() == 0)
        return;
    AnalysisSession& session = *m_Analysis;
    const bool probeHolds = session.publishedProbe >= 0 && session.publishedProbe < store.CycleCount()
        && (store.Flags(session.publishedProbe) & Navigation::kSuspect) != 0;
    if (session.published && (probeHolds || session.publishedProbe < 0))
        return;
    store.ClearAnalysis();
    session.publishedProbe = -1;
    for (std::size_t c = 0; c < analysis->cycles.size(); ++c) {
        const Analysis::CycleAnalysis& cycle = analysis->cycles[c];
        const auto index = static_cast<int64_t>(c);
        store.SetHeat(index, static_cast<float>(cycle.heat));
        if (cycle.IsSuspect()) {
            store.SetSuspect(index, true);
            if (session.publishedProbe < 0)
                session.publishedProbe = index;
        }
    }
    session.published = true;
}

const Analysis::ClipAnalysis* ExampleLayer::CurrentAnalysis() const
{
    return m_Analysis && !m_Analysis->pass && !m_Analysis->resultStale ? &m_Analysis->result : nullptr;
}

void ExampleLayer::TakeSuggestion(int32_t cycle)
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || cycle < 0 || cycle >= static_cast<int32_t>(analysis->cycles.size())
        || analysis->cycles[static_cast<std::size_t>(cycle)].suggested < 0) {
        Diagnostics::Write("No suggestion for this cycle: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    const Analysis::ClipAnalysis copy = *analysis;
    ApplyEdit("suggestion for cycle " + std::to_string(cycle), cycle, [&](Project::DocumentEditor& editor) {
        Analysis::ApplySuggestion(editor, copy, cycle, m_FieldCount);
    });
}

void ExampleLayer::TakeSceneSuggestions(int32_t cycle)
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis) {
        Diagnostics::Write("No suggestions yet: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    const Project::SceneRange range =
        Project::FindSceneRange(m_Project, int64_t{Schema::kFieldsPerCycle} * cycle, m_FieldCount);
    const int first = static_cast<int>(range.start / Schema::kFieldsPerCycle);
    const int last = static_cast<int>((range.writeEnd - 1) / Schema::kFieldsPerCycle);
    const Analysis::ClipAnalysis copy = *analysis;
    ApplyEdit("suggestions for the scene of cycle " + std::to_string(cycle), cycle, [&](Project::DocumentEditor& editor) {
        Analysis::ApplySuggestions(editor, copy, m_FieldCount, [&](int c) { return c >= first && c <= last; });
    });
}

void ExampleLayer::ApplySuggestionsToUneditedCycles()
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis) {
        Diagnostics::Write("No suggestions yet: analyse the clip first (Ctrl+Shift+A)\n");
        return;
    }
    // Decided before writing: a cycle that takes the next one's first field makes it look edited.
    std::vector<bool> unedited(analysis->cycles.size());
    for (std::size_t c = 0; c < unedited.size(); ++c)
        unedited[c] = Analysis::IsUnedited(m_Project, static_cast<int>(c));
    const Analysis::ClipAnalysis copy = *analysis;
    int applied = 0;
    ApplyEdit("suggestions for every unedited cycle", m_ActiveCycle, [&](Project::DocumentEditor& editor) {
        applied = Analysis::ApplySuggestions(editor, copy, m_FieldCount,
                                             [&](int c) { return unedited[static_cast<std::size_t>(c)]; });
    });
    Diagnostics::Printf("Suggestions taken for %d unedited cycles\n", applied);
}

void ExampleLayer::AcceptSuggestedSceneChanges()
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || analysis->suggestedSceneChanges.empty()) {
        Diagnostics::Write("No suggested scene changes\n");
        return;
    }
    const std::vector<int> fields = analysis->suggestedSceneChanges;
    ApplyEdit("suggested scene changes", m_ActiveCycle,
              [&](Project::DocumentEditor& editor) { Analysis::AcceptSceneChanges(editor, fields); });
}

void ExampleLayer::HandleSuggestionKeys()
{
    if (KeyTable::Pressed(KeyTable::Command::TakeSuggestion))
        TakeSuggestion(m_ActiveCycle);
    if (KeyTable::Pressed(KeyTable::Command::TakeSceneSuggestions))
        TakeSceneSuggestions(m_ActiveCycle);
}

void ExampleLayer::DrawSuggestionMarks(ImDrawList& drawList, ImVec2 pos, ImVec2 size, int field)
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis)
        return;
    const int cycle = field / Schema::kFieldsPerCycle;
    const bool suggestedScene = std::find(analysis->suggestedSceneChanges.begin(), analysis->suggestedSceneChanges.end(),
                                          field) != analysis->suggestedSceneChanges.end();
    if (suggestedScene && !Project::IsSceneChange(m_Project, field))
        drawList.AddRectFilled(ImVec2(pos.x - kSceneMarkWidth, pos.y), ImVec2(pos.x, pos.y + kSceneMarkHeight),
                               kSuggestedSceneColor);
    if (cycle >= static_cast<int>(analysis->cycles.size()))
        return;
    const Analysis::CycleAnalysis& suggestion = analysis->cycles[static_cast<std::size_t>(cycle)];
    if (suggestion.suggested < 0)
        return;
    const auto codes = Analysis::CodesOf(Analysis::Patterns()[static_cast<std::size_t>(suggestion.suggested)]);
    const int code = codes[static_cast<std::size_t>(field % Schema::kFieldsPerCycle)];
    if (code < 0 || Project::ActionCode(m_Project, field) == code)
        return;
    // A small mark under the label: the suggested code in its colour.
    const std::string text = "> " + std::to_string(code);
    const ImVec2 at(pos.x + size.x - ImGui::CalcTextSize(text.c_str()).x - 6.0f, pos.y + size.y * 0.42f);
    drawList.AddRectFilled(ImVec2(at.x - 2, at.y - 1), ImVec2(pos.x + size.x - 4, at.y + ImGui::GetTextLineHeight() + 1),
                           ActionColor(code));
    drawList.AddText(at, kSuggestionMarkColor, text.c_str());
}

void ExampleLayer::DrawAnalysisControls()
{
    if (!m_Analysis)
        return;
    AnalysisSession& session = *m_Analysis;
    if (session.pass) {
        const Analysis::PassProgress progress = session.pass->Progress();
        const float share = progress.total > 0 ? static_cast<float>(progress.measured) / progress.total : 0.0f;
        const std::string line = Analysis::ProgressLine(progress.measured, progress.total, progress.fieldsPerSecond,
                                                        progress.secondsLeft);
        ImGui::ProgressBar(share, ImVec2(-90.0f, 0.0f), line.c_str());
        ImGui::SameLine();
        if (ImGui::Button("Cancel"))
            session.pass->Cancel();
        return;
    }
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (!analysis || analysis->cycles.empty())
        return;
    ImGui::Text("%d cycles need a look (, and . go to them); G takes the suggestion, Shift+G for the scene",
                m_SuspectCount);
    const int cycles = static_cast<int>(analysis->cycles.size());
    const Analysis::CycleAnalysis* active =
        m_ActiveCycle >= 0 && m_ActiveCycle < cycles ? &analysis->cycles[static_cast<std::size_t>(m_ActiveCycle)] : nullptr;
    if (active && active->IsSuspect())
        ImGui::TextColored(ImVec4(1.0f, 0.4f, 0.4f, 1.0f), "%s", Analysis::SuspectLine(m_ActiveCycle, *active).c_str());
}

void DrawAnalysisMenu(ExampleLayer& workspace)
{
    if (!ImGui::BeginMenu("Analysis"))
        return;
    const bool running = workspace.m_Analysis && workspace.m_Analysis->pass;
    if (ImGui::MenuItem("Analyse clip", "Ctrl+Shift+A", false, !running && workspace.m_Script != nullptr))
        workspace.StartAnalysis();
    if (ImGui::MenuItem("Cancel analysis", nullptr, false, running))
        workspace.CancelAnalysis();
    const bool ready = workspace.CurrentAnalysis() != nullptr;
    if (ImGui::MenuItem("Take the suggestion for this cycle", "G", false, ready))
        workspace.TakeSuggestion(workspace.m_ActiveCycle);
    if (ImGui::MenuItem("Take the suggestions for this scene", "Shift+G", false, ready))
        workspace.TakeSceneSuggestions(workspace.m_ActiveCycle);
    if (ImGui::MenuItem("Apply suggestions to every unedited cycle", nullptr, false, ready))
        workspace.ApplySuggestionsToUneditedCycles();
    if (ImGui::MenuItem("Accept the suggested scene changes", nullptr, false, ready))
        workspace.AcceptSuggestedSceneChanges();
    ImGui::EndMenu();
}
