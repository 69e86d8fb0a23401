// Combing measured on the output, in the window: after each rebuild of the output clip the output
// frames of its decisions are taken, the frames of the cycles the rebuild changed that no field
// measure serves are measured on the output by a pass of their own (through the analysis pass's
// machinery, yielding to the user as the analysis pass does), and once the analysis has levels for
// the clip every frame's comb is levelled and judged; the cycles with a combed frame go to the
// timeline's store, where they join the cycles that need a look.
#include "workspace/OutputCombing.h"

#include <algorithm>
#include <chrono>
#include <functional>
#include <future>
#include <string>

#include "analysis/PassThrottle.h"
#include "analysis/Suggestions.h"
#include "diagnostics/Diagnostics.h"
#include "navigation/CycleStates.h"
#include "project/VideoRanges.h"
#include "shell/Walnut/Application.h"
#include "video/ClipSteps.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A frame's share of the pass (a few frames at a time are measured here, not a clip's fields).
constexpr auto kPumpSlice = std::chrono::milliseconds(2);
// Clips up to this many output frames have their combs made within the frame (a millisecond or two);
// a longer one's (some 15 ms for two hours) on a worker thread, as the analysis does.
constexpr std::size_t kFramesCombedInFrame = 4000;

// The pass's measures into the session's values, for the frames it was to measure, and into the
// metrics cache, which is written on a worker thread from copies.
void TakePassResults(OutputCombSession& session, AnalysisSession& analysis)
{
    const std::vector<Analysis::FieldMeasure> results = session.pass->Measures();
    const std::string error = session.pass->Progress().error;
    session.pass.reset();
    bool added = false;
    for (const int n : Analysis::FramesToMeasure(session.frames, session.measured)) {
        if (static_cast<std::size_t>(n) >= results.size() || !results[static_cast<std::size_t>(n)].measured)
            continue;
        const double comb = results[static_cast<std::size_t>(n)].combNext;
        session.measured[static_cast<std::size_t>(n)] = comb;
        if (const std::optional<std::string> key = Analysis::PictureKey(session.recipes, session.frames[static_cast<std::size_t>(n)])) {
            analysis.outputCombs[*key] = comb;
            added = true;
        }
    }
    if (!error.empty())
        Diagnostics::Printf("Measuring the output's combing stopped: %s; the frames left are measured after the "
                            "next rebuild (R)\n",
                            error.c_str());
    session.combsDue = true;
    if (!added)
        return;
    if (session.cacheWritten.valid())
        session.cacheWritten.wait(); // one write at a time, the later one last
    session.cacheWritten = std::async(std::launch::async, [path = analysis.cachePath, key = analysis.key,
                                                           measures = analysis.measures, combs = analysis.outputCombs] {
        try {
            Analysis::WriteCache(path, key, measures, combs);
        } catch (const std::exception& e) {
            return "The metrics cache \"" + path + "\" was not written: " + e.what();
        }
        return std::string();
    });
}

// The frames to measure on the output that the metrics cache already holds take its combs.
void TakeCachedCombs(OutputCombSession& session, const Analysis::OutputCombCache& cache)
{
    for (const int n : Analysis::FramesToMeasure(session.frames, session.measured))
        if (const std::optional<std::string> key = Analysis::PictureKey(session.recipes, session.frames[static_cast<std::size_t>(n)]))
            if (const auto found = cache.find(*key); found != cache.end())
                session.measured[static_cast<std::size_t>(n)] = found->second;
}

// One step of the walk over the combed frames, from any frame number (clamped to just outside the
// output).
std::optional<int64_t> WalkCombed(const OutputCombSession& session, int64_t from,
                                  std::optional<int> (*step)(const std::vector<Analysis::OutputComb>&, int))
{
    const auto count = static_cast<int64_t>(session.combs.size());
    const std::optional<int> frame = step(session.combs, static_cast<int>(std::clamp<int64_t>(from, -1, count)));
    return frame ? std::optional<int64_t>(*frame) : std::nullopt;
}

} // namespace

void ExampleLayer::UpdateOutputComb()
{
    const Analysis::ClipAnalysis* analysis = CurrentAnalysis();
    if (m_OutputComb && (!m_Analysis || m_OutputComb->fieldClip != m_Analysis->clip))
        m_OutputComb.reset(); // another field clip: another output
    if (!m_Analysis || !m_Script || !m_OutputNode || m_Analysis->measures.empty())
        return;
    if (!m_OutputComb) {
        m_OutputComb = std::make_unique<OutputCombSession>(*m_VSAPI);
        m_OutputComb->fieldClip = m_Analysis->clip;
    }
    OutputCombSession& session = *m_OutputComb;

    // A rebuild: the frames of its decisions; what the cycles it did not change measured is kept. The
    // decisions are read from the document, so a clip swapped in out of date (built from a document
    // that has changed since) is not measured: its combs stay unknown until the output is current.
    const uint64_t output = m_Fetch.generations.Current(Video::Clip::Output);
    if (output != session.output && !CurrentOutput().outOfDate) {
        session.output = output;
        if (session.pending.valid())
            session.pending.get(); // combs of the frames before, which are no more
        session.combs.clear();
        session.pass.reset();
        session.node.reset();
        const int fieldCount = m_Analysis->fieldCount;
        const std::vector<Analysis::OutputFrame> frames
            = Analysis::OutputFramesOf(m_OutputVideoCycles, Analysis::DocumentCodes(m_Project, fieldCount));
        std::vector<Analysis::CycleRecipe> recipes = Analysis::CycleRecipes(m_Project, fieldCount);
        session.measured = Analysis::CarryMeasured(session.frames, session.measured, frames,
                                                   Analysis::ChangedCycles(session.recipes, recipes));
        session.frames = frames;
        session.recipes = std::move(recipes);
        session.combsDue = true;
        TakeCachedCombs(session, m_Analysis->outputCombs);
        const std::vector<int> wanted = Analysis::FramesToMeasure(session.frames, session.measured);
        if (!wanted.empty()) {
            // The IVTC filter's own clip of the rebuild, over the script's own fields, so that the first
            // plane measured is the one the Metrics filter measured (the output clip on screen is
            // converted for display); no IVTC filter is made here.
            VSCore* core = m_VSSAPI->getCore(m_Script);
            VSNode* ivtc = CurrentOutput().filtered;
            std::string error = ivtc ? "" : "the IVTC filter gave no clip";
            session.node.reset(ivtc ? Analysis::CreateFrameCombNode(*m_VSAPI, core, ivtc, error) : nullptr);
            if (session.node && m_VSAPI->getVideoInfo(session.node.get())->numFrames != static_cast<int>(session.frames.size()))
                error = "its frames are not those of the decisions";
            if (!error.empty())
                session.node.reset();
            if (session.node) {
                std::vector<Analysis::FieldMeasure> known(session.frames.size());
                for (Analysis::FieldMeasure& measure : known)
                    measure.measured = true;
                for (const int n : wanted)
                    known[static_cast<std::size_t>(n)].measured = false;
                session.pass = std::make_unique<Analysis::MetricsPass>(*m_VSAPI, session.node.get(), std::move(known), 1,
                                                                       std::function<void()>{},
                                                                       Analysis::ReadFrameComb);
                session.pass->Start();
            } else {
                Diagnostics::Printf("Cannot measure the combing of %zu output frames: %s\n", wanted.size(),
                                    error.c_str());
            }
        }
    }

    if (session.pass) {
        const int coreThreads = Analysis::CoreThreads(*m_VSAPI, m_VSSAPI->getCore(m_Script));
        // As the analysis pass: nothing is asked for while the user is busy or pictures the UI asked
        // for are on their way.
        session.pass->SetRequestLimit(Analysis::PassRequestsInFlight(
            coreThreads, m_UserActivity.SinceLastInput(Clock::now()), m_Fetch.framesPending));
        if (session.pass->Pump(Clock::now() + kPumpSlice))
            Walnut::Application::RequestRedraw();
        else
            TakePassResults(session, *m_Analysis);
    }

    if (session.cacheWritten.valid() && session.cacheWritten.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        if (const std::string error = session.cacheWritten.get(); !error.empty())
            Diagnostics::Printf("%s\n", error.c_str());

    // The levels are the analysis' (its scenes, its measures): made again with each result it takes.
    if (analysis && m_Analysis->resultVersion != session.analysisVersion) {
        session.analysisVersion = m_Analysis->resultVersion;
        session.combsDue = true;
    }
    if (session.pending.valid() && session.pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready) {
        session.combs = session.pending.get();
        session.publishedTo.reset();
    }
    if (analysis && session.combsDue && !session.pending.valid()) {
        session.combsDue = false;
        std::vector<int> sceneStarts = Analysis::DocumentSceneChanges(m_Project);
        sceneStarts.insert(sceneStarts.end(), analysis->suggestedSceneChanges.begin(),
                           analysis->suggestedSceneChanges.end());
        auto make = [measures = m_Analysis->measures, sceneStarts = std::move(sceneStarts), frames = session.frames,
                     measured = session.measured] {
            return Analysis::OutputCombs(measures, sceneStarts, frames, measured);
        };
        if (session.frames.size() <= kFramesCombedInFrame) {
            session.combs = make();
            session.publishedTo.reset();
        } else {
            session.pending = std::async(std::launch::async, std::move(make));
        }
    }
    // While they are being made, frames keep coming to take them.
    if (session.pending.valid())
        Walnut::Application::RequestRedraw();

    Navigation::CycleStates& store = m_Navigation.cycles;
    if (session.combs.empty() || store.CycleCount() == 0 || session.publishedTo == store.Generation())
        return;
    const std::vector<int> combed = Analysis::CyclesWithCombedFrames(session.frames, session.combs);
    for (int64_t cycle = 0; cycle < store.CycleCount(); ++cycle)
        store.SetCombedOutput(cycle, std::binary_search(combed.begin(), combed.end(), static_cast<int>(cycle)));
    session.publishedTo = store.Generation();

    // Said when the count changes (once measured, not while frames are left to measure).
    const int count = CombedOutputFrameCount();
    if (session.pass || session.announcedCount == count)
        return;
    session.announcedCount = count;
    if (const std::optional<int64_t> first = NextCombedOutputFrame(-1))
        Diagnostics::Printf("Output combing: %d output frame%s, in %zu cycle%s; the first is output frame %lld "
                            "(cycle %d)\n",
                            count, count == 1 ? " combs" : "s comb", combed.size(), combed.size() == 1 ? "" : "s",
                            static_cast<long long>(*first), session.frames[static_cast<std::size_t>(*first)].cycle);
    else
        Diagnostics::Write("Output combing: no output frame combs more than its scene's clean frames\n");
}

const Analysis::OutputComb* ExampleLayer::OutputCombOf(int64_t outputFrame) const
{
    if (!m_OutputComb || m_OutputComb->output != m_Fetch.generations.Current(Video::Clip::Output) || outputFrame < 0
        || outputFrame >= static_cast<int64_t>(m_OutputComb->combs.size()))
        return nullptr;
    const Analysis::OutputComb& comb = m_OutputComb->combs[static_cast<std::size_t>(outputFrame)];
    return comb.raw >= 0 ? &comb : nullptr;
}

std::optional<int64_t> ExampleLayer::NextCombedOutputFrame(int64_t from) const
{
    return m_OutputComb ? WalkCombed(*m_OutputComb, from, Analysis::NextCombedFrame) : std::nullopt;
}

std::optional<int64_t> ExampleLayer::PreviousCombedOutputFrame(int64_t from) const
{
    return m_OutputComb ? WalkCombed(*m_OutputComb, from, Analysis::PreviousCombedFrame) : std::nullopt;
}

int ExampleLayer::CombedOutputFrameCount() const
{
    if (!m_OutputComb)
        return 0;
    return static_cast<int>(std::count_if(m_OutputComb->combs.begin(), m_OutputComb->combs.end(),
                                          [](const Analysis::OutputComb& comb) { return comb.combed; }));
}
