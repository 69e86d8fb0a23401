// The UI thread's time for the paths that used to make an IVTC filter on it, on a three-hour project
// (650,000 fields) in a headless workspace on the project's core, each beside what the UI thread did
// for it before, measured in the same run: the review view opened on an out-of-date output and an
// edit made while it is open (against the synchronous rebuild they made), a change of the assumed field
// order (its split and request against splitting the fields and building the output at once), the output combing's and the
// presets' preview's clip (a FrameComb filter over the rebuild's own IVTC clip, or a reference to it,
// against a second IVTC filter of the document), and an alternatives row's small clip.
//
// Run: cmake --build build --target rebuild_bench_run
#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <cstdlib>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Alternatives.h"
#include "analysis/MetricsPass.h"
#include "analysis/Statistics.h"
#include "project/DocumentEditor.h"
#include "project/FieldOrder.h"
#include "project/PlanInput.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/HeadlessRig.h"
#include "video/ScriptReload.h"
#include "video/ClipSteps.h"
#include "workspace/ExampleLayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFilmFrames = 325'000; // 650,000 fields
constexpr int kRounds = 5;

// A telecined film of the size asked for; with no field order stated, the workspace assumes one. On
// another core, FIELDLOOM_BENCH_SCRIPT names a script of 650,000 fields that states its order and
// FIELDLOOM_BENCH_SCRIPT_NO_ORDER one that states none (the size is then the script's).
std::string Script(int width, int height, bool statesFieldOrder)
{
    char folder[] = "/tmp/fieldloom-rebuild-bench-XXXXXX";
    if (!mkdtemp(folder))
        return {};
    // The journal of the unsaved project, fresh each time: an earlier run's would be offered for recovery.
    setenv("XDG_STATE_HOME", folder, 1);
    if (const char* given = std::getenv(statesFieldOrder ? "FIELDLOOM_BENCH_SCRIPT" : "FIELDLOOM_BENCH_SCRIPT_NO_ORDER"))
        return given;
    const fs::path script = fs::path(folder) / "film.vpy";
    std::ofstream(script) << "clip format=YUV420P8 width=" << width << " height=" << height << " frames=" << kFilmFrames
                          << " field_order=" << (statesFieldOrder ? "tff" : "none") << "\npulldown phase=0\nload_plugin "
                          << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
    return script.string();
}

template <class Work>
double Milliseconds(Work&& work)
{
    const auto start = Clock::now();
    work();
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

using Analysis::Median;

class Session {
public:
    Session(int width, int height, bool statesFieldOrder) : m_Layer(std::make_shared<ExampleLayer>())
    {
        m_Layer->NewProject(Script(width, height, statesFieldOrder));
        Settle();
    }

    bool Loaded() const { return m_Layer->m_FieldCount == 2 * kFilmFrames && m_Layer->m_OutputNode; }
    ExampleLayer& Layer() { return *m_Layer; }
    TestRig::HeadlessRig& Rig() { return m_Rig; }
    double Frame()
    {
        return Milliseconds([&] { m_Rig.RunFrame(m_Layer); });
    }
    // Frames until the output is current and the pictures asked for have arrived.
    void Settle()
    {
        do {
            if (m_Layer->FramesPending())
                m_Layer->WaitForFrames();
            m_Rig.RunFrame(m_Layer);
        } while (m_Layer->FramesPending() || m_Layer->m_OutputOutOfDate);
    }
    // A key in a frame of its own after one that lets the last key go; the frame of the key, timed.
    double Tap(int key)
    {
        m_Rig.RunFrame(m_Layer);
        m_Rig.Press({key});
        return Frame();
    }
    void Edit(int round)
    {
        const int field = Schema::kFieldsPerCycle * (1 + round * 7919) + 3;
        m_Layer->ApplyEdit("bench edit", field / Schema::kFieldsPerCycle, [&](Project::DocumentEditor& editor) {
            Project::SetAction(editor, field, (Project::ActionCode(m_Layer->m_Project, field).value_or(0) + 1) % 8);
        });
    }

private:
    TestRig::HeadlessRig m_Rig;
    std::shared_ptr<ExampleLayer> m_Layer;
};

// The review view: V on an out-of-date output, and an edit while it is open (a menu's), each frame
// timed, against the synchronous rebuild each made before.
void BM_ReviewRebuild(benchmark::State& state)
{
    Session session(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    if (!session.Loaded())
        return state.SkipWithError("the script or the IVTC filter did not load");
    ExampleLayer& layer = session.Layer();
    std::vector<double> open, edit, synchronous;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            session.Edit(2 * round);
            open.push_back(session.Tap(Key::V));
            session.Settle();
            session.Edit(2 * round + 1);
            edit.push_back(session.Frame());
            session.Settle();
            session.Tap(Key::V);
            session.Edit(2 * round);
            synchronous.push_back(Milliseconds([&] { layer.RebuildOutput(); }));
            session.Settle();
        }
    }
    state.counters["open_frame_ms"] = Median(open);
    state.counters["edit_in_review_frame_ms"] = Median(edit);
    state.counters["synchronous_rebuild_ms"] = Median(synchronous);
}

// A change of the assumed field order: the edit and its frame, against the synchronous split and
// rebuild it made before.
void BM_FieldOrderChange(benchmark::State& state)
{
    Session session(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), false);
    if (!session.Loaded() || !session.Layer().m_AssumedTopFieldFirst)
        return state.SkipWithError("the script or the IVTC filter did not load, or the clip states a field order");
    ExampleLayer& layer = session.Layer();
    std::vector<double> change, split, synchronous;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const bool order = !*layer.m_AssumedTopFieldFirst;
            change.push_back(Milliseconds([&] {
                layer.ChooseAssumedFieldOrder(order);
                session.Frame();
            }));
            session.Settle();
            // The part of the change that replaced the synchronous split and rebuild.
            split.push_back(Milliseconds([&] { layer.SplitFieldsAgain(); }));
            session.Settle();
            synchronous.push_back(Milliseconds([&] { layer.BuildFieldClip(true); }));
            session.Settle();
        }
    }
    state.counters["change_frame_ms"] = Median(change);
    state.counters["split_and_request_ms"] = Median(split);
    state.counters["synchronous_split_and_rebuild_ms"] = Median(synchronous);
}

// The clips made on the UI thread after a rebuild: the output combing's FrameComb filter over the
// rebuild's IVTC clip, against the IVTC filter of the document it made before; and an alternatives
// row's clip, the cycle's window of fields through the filter under the row's small input.
void BM_ClipsAfterRebuild(benchmark::State& state)
{
    Session session(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    if (!session.Loaded())
        return state.SkipWithError("the script or the IVTC filter did not load");
    ExampleLayer& layer = session.Layer();
    const VSAPI& vsapi = *layer.m_VSAPI;
    VSCore* core = layer.m_VSSAPI->getCore(layer.m_Script);
    std::vector<double> comb, secondIvtc, alternative;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            session.Edit(round);
            layer.RequestOutputRebuild();
            session.Settle();
            comb.push_back(Milliseconds([&] {
                std::string error;
                VSNode* node = Analysis::CreateFrameCombNode(vsapi, core, layer.CurrentOutput().filtered, error);
                if (node)
                    vsapi.freeNode(node);
            }));
            secondIvtc.push_back(Milliseconds([&] {
                VSNode* fields = Video::SeparateFields(vsapi, core, Video::ScriptOutputClip(*layer.m_VSSAPI, layer.m_Script),
                                                       layer.m_AssumedTopFieldFirst);
                if (VSNode* node = Video::ApplyIvtc(vsapi, core, fields, layer.m_PlanInput.Of(layer.m_Project),
                                                    layer.m_IvtcPluginCandidates))
                    vsapi.freeNode(node);
            }));
            const int cycle = 1 + round * 6007;
            alternative.push_back(Milliseconds([&] {
                const Analysis::AlternativeWindow window = Analysis::WindowOf(cycle, layer.m_FieldCount);
                const Project::PlanInput input = Analysis::WindowPlanInput(layer.m_Project, {}, cycle, layer.m_FieldCount);
                benchmark::DoNotOptimize(Project::EncodePlanInput(input));
                VSNode* fields = Video::TrimClip(vsapi, core,
                                                 Video::SeparateFields(vsapi, core, Video::ScriptOutputClip(*layer.m_VSSAPI, layer.m_Script),
                                                                       layer.m_AssumedTopFieldFirst),
                                                 window.firstField, window.fieldCount);
                VSNode* shown = Video::ToDisplayRgb(vsapi, core, Video::ApplyIvtc(vsapi, core, fields, input, layer.m_IvtcPluginCandidates),
                                                    "The alternatives' clip");
                if (shown)
                    vsapi.freeNode(shown);
            }));
        }
    }
    state.counters["comb_filter_ms"] = Median(comb);
    state.counters["second_ivtc_filter_ms"] = Median(secondIvtc);
    state.counters["alternative_clip_ms"] = Median(alternative);
}

// A reload (F5): the frame of the key, the script's evaluation and seek check on the worker, the frame
// that takes the new script, against the output built at once as the reload did before (which ran all
// of it on the UI thread).
void BM_Reload(benchmark::State& state)
{
    Session session(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), true);
    if (!session.Loaded())
        return state.SkipWithError("the script or the IVTC filter did not load");
    ExampleLayer& layer = session.Layer();
    std::vector<double> key, evaluation, take, synchronous;
    for (auto _ : state) {
        for (int round = 0; round < kRounds; ++round) {
            const auto pressed = Clock::now();
            key.push_back(session.Tap(Key::F5));
            layer.m_Reloader->WaitForNewest();
            evaluation.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
            take.push_back(session.Frame());
            session.Settle();
            synchronous.push_back(Milliseconds([&] { layer.RebuildOutput(); }));
            session.Settle();
        }
    }
    state.counters["key_frame_ms"] = Median(key);
    state.counters["evaluation_on_worker_ms"] = Median(evaluation);
    state.counters["take_frame_ms"] = Median(take);
    state.counters["synchronous_output_ms"] = Median(synchronous);
}

BENCHMARK(BM_ReviewRebuild)->Args({320, 240})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FieldOrderChange)->Args({320, 240})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ClipsAfterRebuild)->Args({320, 240})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Reload)->Args({320, 240})->Args({1920, 1080})->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
