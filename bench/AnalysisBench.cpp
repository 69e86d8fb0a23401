// The UI thread's frame time while the analysis pass runs. A workspace on a telecined 1080p clip of
// the project's core runs its frames headless, as the frame loop runs them (tests/rig's rig: the whole
// RenderUI, its ImGui frame included; no GPU), from "Analyse clip" until the pass is done and its
// result made; every frame is timed. Reported per benchmark: the longest frame, the 99th percentile
// and the median in milliseconds over all frames of all iterations, and the frames per pass; the time
// of an iteration is the whole pass. Without the window's 60 Hz wait the frames follow one another at
// once, so the pass gets more frames than in the window, each as long as there. Target: every frame at
// most 20 ms. Stepping taps Right every tenth frame in bursts, so that the fetches of the cycles run
// beside it. A key's round trip (Right, until its cycle's pictures are shown) is measured without a
// pass and during one, side by side.
// The last benchmarks are the frame's share after the pass, the analysis of a two-hour clip's measures,
// and after a rebuild, the UI thread's share of the output frames' combs and their levelling and
// judging (a worker's).
//
// Run: cmake --build build --target analysis_bench_run
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "analysis/Cadence.h"
#include "analysis/MetricsCache.h"
#include "analysis/OutputComb.h"
#include "analysis/PassThrottle.h"
#include "analysis/Statistics.h"
#include "analysis/Suggestions.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "project/VideoRanges.h"
#include "shell/Keys.h"
#include "tests/analysis/SyntheticMeasures.h"
#include "tests/rig/HeadlessRig.h"
#include "video/FrameFetcher.h"
#include "workspace/CadenceAnalysis.h"
#include "workspace/ExampleLayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFilmFrames = 400; // 1,000 fields

// A folder of its own for the script and the user's cache folder, where an unsaved project's
// measures go (removed before every pass, so that each pass measures the whole clip).
const fs::path& Folder()
{
    static const fs::path folder = [] {
        char name[] = "/tmp/fieldloom-analysis-bench-XXXXXX";
        const char* made = mkdtemp(name);
        const fs::path path = made ? made : "/tmp";
        setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
        return path;
    }();
    return folder;
}

std::string Script(int width, int height, int frames = kFilmFrames)
{
    const fs::path script = Folder() / ("film-" + std::to_string(height) + "-" + std::to_string(frames) + ".vpy");
    std::ofstream(script) << "clip format=YUV420P8 width=" << width << " height=" << height << " frames=" << frames
                          << " field_order=tff\npulldown phase=0\nload_plugin " << FIELDLOOM_IVTC_PLUGIN
                          << "\noutput\n";
    return script.string();
}

using Analysis::Median;
using Analysis::Percentile;

void ReportFrames(benchmark::State& state, const std::vector<double>& frameMs, int passes)
{
    state.counters["frame_max_ms"] = frameMs.empty() ? 0 : *std::max_element(frameMs.begin(), frameMs.end());
    state.counters["frame_p99_ms"] = Percentile(frameMs, 0.99);
    state.counters["frame_p50_ms"] = Percentile(frameMs, 0.5);
    state.counters["frames_per_pass"] = passes > 0 ? static_cast<double>(frameMs.size()) / passes : 0;
}

// A new project of the benchmark's script in a workspace; null (the benchmark skipped) when the script
// or the IVTC filter did not load.
std::shared_ptr<ExampleLayer> NewWorkspace(benchmark::State& state)
{
    auto layer = std::make_shared<ExampleLayer>();
    layer->NewProject(Script(static_cast<int>(state.range(0)), static_cast<int>(state.range(1))));
    if (layer->m_FieldNode && layer->m_OutputNode)
        return layer;
    state.SkipWithError("the script or the IVTC filter did not load");
    return nullptr;
}

// Frames from Ctrl+Shift+A until the pass is done and its result made (analyse), or as many frames
// without a pass; tapRight: a Right tap every tenth frame, and after every tenth tap none for a while,
// so that the pass, which waits while the user steps, goes on.
void PassFrames(benchmark::State& state, bool analyse, bool tapRight)
{
    constexpr int kFramesWithoutPass = 3000;
    constexpr int kTapsInABurst = 10;
    const auto quiet = Analysis::kUserBusyFor + std::chrono::milliseconds(50);
    TestRig::HeadlessRig rig;
    const auto layer = NewWorkspace(state);
    if (!layer)
        return;
    for (int i = 0; i < 10; ++i)
        rig.RunFrame(layer); // the first cycle shown, as before a user's first key
    std::vector<double> frameMs;
    int passes = 0;
    for (auto _ : state) {
        state.PauseTiming();
        layer->m_Analysis.reset();
        std::error_code ignored;
        fs::remove_all(Folder() / "cache", ignored);
        state.ResumeTiming();
        if (analyse) {
            rig.SetModifiers(true, true);
            rig.Press({Key::A});
        }
        int taps = 0;
        auto quietUntil = Clock::now();
        for (int frame = 0; analyse ? !layer->CurrentAnalysis() : frame < kFramesWithoutPass; ++frame) {
            if (tapRight && frame % 10 == 5 && Clock::now() >= quietUntil) {
                rig.Press({Key::RightArrow});
                if (++taps % kTapsInABurst == 0)
                    quietUntil = Clock::now() + quiet;
            }
            const auto start = Clock::now();
            rig.RunFrame(layer);
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
            rig.SetModifiers(false);
            if (analyse && !layer->m_Analysis)
                return state.SkipWithError("the analysis did not start, or ended without a result");
        }
        ++passes;
    }
    ReportFrames(state, frameMs, passes);
}

void BM_FramesDuringPass(benchmark::State& state)
{
    PassFrames(state, true, false);
}

void BM_FramesDuringPassStepping(benchmark::State& state)
{
    PassFrames(state, true, true);
}

// The same stepping without a pass: what the frames cost without it.
void BM_FramesSteppingWithoutPass(benchmark::State& state)
{
    PassFrames(state, false, true);
}

// Every slot shows the active cycle's own picture.
bool ActiveCycleShown(const ExampleLayer& layer)
{
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot)
        if (layer.FieldSlotPicture(slot) != ExampleLayer::SlotPicture::Current)
            return false;
    // A film cycle gives four output frames, a video cycle five.
    const int outputFrames = Project::OutputFramesOfCycle(layer.m_OutputVideoCycles, layer.m_ActiveCycle).count;
    for (int k = 0; k < outputFrames; ++k)
        if (layer.OutputSlotPicture(k) != ExampleLayer::SlotPicture::Current)
            return false;
    return true;
}

// The calling thread's processor time so far: what a round trip spent on the UI thread itself, apart
// from waiting for the core or for a processor.
double ThreadMilliseconds()
{
    timespec now{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &now);
    return static_cast<double>(now.tv_sec) * 1e3 + static_cast<double>(now.tv_nsec) / 1e6;
}

// Frames until the pass the session runs, if any, has ended and its result is made.
void SettleAnalysis(TestRig::HeadlessRig& rig, const std::shared_ptr<ExampleLayer>& layer)
{
    while (layer->m_Analysis && (layer->m_Analysis->pass || layer->m_Analysis->pending.valid())) {
        rig.RunFrame(layer);
        if (layer->m_Analysis->pass)
            layer->m_Analysis->pass->WaitForResult(std::chrono::milliseconds(5));
    }
}

bool PassRunning(const ExampleLayer& layer)
{
    return layer.m_Analysis && layer.m_Analysis->pass && layer.m_Analysis->pass->Progress().running;
}

// A key's round trip: Right pressed every range(2) milliseconds in a 60 Hz frame loop, timed from the
// key's frame until a frame shows the new cycle's pictures, without a pass and during one, in
// alternating blocks of keys so that both see the same load on the machine. The pass goes on where
// the last block left it (its measures are kept in the cache at every stop); every key of a block
// "during" is pressed while it runs. With a key every quarter of a second the user is busy all the
// time; with one a second the pass is idle-fast for a while before each key, which then finds the
// core busy with it. Reported: the median and the longest round trip of each kind in milliseconds,
// the ratio of the medians (goal: at most 1.25), the medians of the UI thread's own processor time in
// them (what is left is waiting: for the core, or on a loaded machine for a processor), and the fields
// the pass measured per second of its blocks.
void BM_KeyRoundTrip(benchmark::State& state)
{
    constexpr auto kFramePeriod = std::chrono::microseconds(16'667);
    constexpr int kBlocks = 8;        // without, during, without, during, ...
    constexpr int kKeysPerBlock = 10; // after one untimed key, so that each timed one follows a key
    // Long enough that no pass ends within the blocks of a pass.
    constexpr int kLongFilmFrames = 20000;
    const auto keyInterval = std::chrono::milliseconds(state.range(2));
    TestRig::HeadlessRig rig;
    auto layer = std::make_shared<ExampleLayer>();
    // A real VapourSynth's script (a telecined clip with a field order) takes the place of the core's.
    const char* given = std::getenv("FIELDLOOM_BENCH_SCRIPT");
    layer->NewProject(given ? given : Script(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)), kLongFilmFrames));
    if (!layer->m_FieldNode || !layer->m_OutputNode)
        return state.SkipWithError("the script or the IVTC filter did not load");
    struct RoundTrips {
        std::vector<double> wall;
        std::vector<double> uiThread; // the UI thread's own time in them
    } without, during;
    int measuredDuring = 0;
    double secondsDuring = 0;
    const auto pressAndWait = [&](RoundTrips* roundTrips) {
        rig.Press({Key::RightArrow});
        const auto pressed = Clock::now();
        const double pressedOnThread = ThreadMilliseconds();
        auto nextFrame = pressed;
        bool shown = false;
        while (!shown || Clock::now() < pressed + keyInterval) {
            rig.RunFrame(layer);
            if (!shown && ActiveCycleShown(*layer)) {
                shown = true;
                if (roundTrips) {
                    roundTrips->wall.push_back(std::chrono::duration<double, std::milli>(Clock::now() - pressed).count());
                    roundTrips->uiThread.push_back(ThreadMilliseconds() - pressedOnThread);
                }
            }
            nextFrame += kFramePeriod;
            // The window draws a frame when a result arrives or at the next refresh, whichever is first.
            if (!layer->m_Fetcher->WaitForArrival(nextFrame))
                std::this_thread::sleep_until(nextFrame);
        }
    };
    for (auto _ : state) {
        state.PauseTiming();
        layer->m_Analysis.reset();
        std::error_code ignored;
        fs::remove_all(Folder() / "cache", ignored);
        layer->m_ActiveCycle = 0;
        for (int i = 0; i < 10; ++i)
            rig.RunFrame(layer);
        state.ResumeTiming();
        for (int block = 0; block < kBlocks; ++block) {
            const bool withPass = block % 2 == 1;
            if (withPass) {
                layer->StartAnalysis(); // resumes with the measures of the blocks before
                if (!PassRunning(*layer))
                    return state.SkipWithError("the analysis did not start");
            }
            const int measuredBefore = withPass ? layer->m_Analysis->pass->Progress().measured : 0;
            const auto blockStart = Clock::now();
            pressAndWait(nullptr);
            for (int key = 0; key < kKeysPerBlock; ++key) {
                if (withPass && !PassRunning(*layer))
                    return state.SkipWithError("the pass ended during its keys: make the clip longer");
                pressAndWait(withPass ? &during : &without);
                if (layer->m_FrameError)
                    return state.SkipWithError("a frame request failed");
            }
            if (withPass) {
                measuredDuring += layer->m_Analysis->pass->Progress().measured - measuredBefore;
                secondsDuring += std::chrono::duration<double>(Clock::now() - blockStart).count();
                layer->CancelAnalysis();
                SettleAnalysis(rig, layer);
            }
        }
    }
    const auto longest = [](const std::vector<double>& values) {
        return values.empty() ? 0 : *std::max_element(values.begin(), values.end());
    };
    state.counters["without_p50_ms"] = Median(without.wall);
    state.counters["without_max_ms"] = longest(without.wall);
    state.counters["during_p50_ms"] = Median(during.wall);
    state.counters["during_max_ms"] = longest(during.wall);
    state.counters["during_over_without"] = Median(without.wall) > 0 ? Median(during.wall) / Median(without.wall) : 0;
    state.counters["without_ui_p50_ms"] = Median(without.uiThread);
    state.counters["during_ui_p50_ms"] = Median(during.uiThread);
    state.counters["pass_fields_per_s"] = secondsDuring > 0 ? measuredDuring / secondsDuring : 0;
}

// Measures of two hours of film (43,200 cycles, a break every 500 cycles).
const std::vector<Analysis::FieldMeasure>& TwoHours()
{
    static const std::vector<Analysis::FieldMeasure> measures = [] {
        constexpr int kFrames = 172800;
        std::vector<TestPattern::PulldownSegment> segments{{0, 0}};
        for (int frame = 2001; frame < kFrames; frame += 2001)
            segments.push_back({frame, (segments.back().phase + 2) % 5});
        return SyntheticMeasures::Measure(SyntheticMeasures::SyntheticClip{{2, segments, {}}, kFrames});
    }();
    return measures;
}

// The analysis of those measures, the work that follows a pass and every edit.
void BM_AnalyseTwoHours(benchmark::State& state)
{
    const std::vector<int> codes = SyntheticMeasures::DefaultCodes(static_cast<int>(TwoHours().size()));
    for (auto _ : state) {
        const Analysis::ClipAnalysis analysis = Analysis::AnalyseClip(TwoHours(), codes, {});
        benchmark::DoNotOptimize(analysis.cycles.data());
    }
}

// What follows a rebuild of a two-hour project for the output's combs. On the UI thread: the output
// frames of its decisions, each cycle's recipe, the cycles the rebuild changed (one edit) and the
// measures carried over.
void BM_OutputFramesAfterRebuildTwoHours(benchmark::State& state)
{
    const int fields = static_cast<int>(TwoHours().size());
    nlohmann::json document = Project::CreateDocument("film.vpy");
    Project::AppendDefaultCadence(document, 0, fields);
    const std::vector<Analysis::OutputFrame> before = Analysis::OutputFramesOf({}, Analysis::DocumentCodes(document, fields));
    const std::vector<Analysis::CycleRecipe> recipesBefore = Analysis::CycleRecipes(document, fields);
    const std::vector<double> measured(before.size(), -1);
    Project::SetAction(document, 12345, Schema::kNoOutputFrame);
    for (auto _ : state) {
        const std::vector<Analysis::OutputFrame> frames = Analysis::OutputFramesOf({}, Analysis::DocumentCodes(document, fields));
        const std::vector<Analysis::CycleRecipe> recipes = Analysis::CycleRecipes(document, fields);
        const std::vector<double> carried
            = Analysis::CarryMeasured(before, measured, frames, Analysis::ChangedCycles(recipesBefore, recipes));
        benchmark::DoNotOptimize(carried.data());
    }
}

// On a worker thread: every frame's comb levelled and judged.
void BM_OutputCombsTwoHours(benchmark::State& state)
{
    const std::vector<Analysis::OutputFrame> frames
        = Analysis::OutputFramesOf({}, SyntheticMeasures::DefaultCodes(static_cast<int>(TwoHours().size())));
    for (auto _ : state) {
        const std::vector<Analysis::OutputComb> combs = Analysis::OutputCombs(TwoHours(), {}, frames, {});
        benchmark::DoNotOptimize(combs.data());
    }
}

// The workspace's frames after an edit of a two-hour project whose clip is analysed, until the
// analysis of the edited document is shown: the UI's share of that analysis.
void BM_FramesAfterEditTwoHours(benchmark::State& state)
{
    const int fields = static_cast<int>(TwoHours().size());
    TestRig::HeadlessRig rig;
    auto layer = std::make_shared<ExampleLayer>();
    layer->m_Project = Project::CreateDocument("film.vpy");
    Project::AppendDefaultCadence(layer->m_Project, 0, fields);
    layer->m_FieldCount = fields;
    layer->m_OutputFrameCount = fields / Schema::kFieldsPerCycle * Schema::kOutputFramesPerCycle;
    auto session = std::make_unique<AnalysisSession>(*layer->m_VSAPI);
    session->fieldCount = fields;
    session->measures = TwoHours();
    session->state.Opened(true);
    layer->m_Analysis = std::move(session);
    const auto analysed = [&] {
        while (!layer->CurrentAnalysis())
            rig.RunFrame(layer);
    };
    analysed();
    std::vector<double> frameMs;
    int edits = 0;
    for (auto _ : state) {
        const int field = 10 * (edits % (fields / 10)) + 3;
        layer->ApplyEdit("bench edit", field / 10, [&](Project::DocumentEditor& editor) { Project::SetAction(editor, field, 2); });
        do {
            const auto start = Clock::now();
            rig.RunFrame(layer);
            frameMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
        } while (!layer->CurrentAnalysis());
        ++edits;
    }
    ReportFrames(state, frameMs, edits);
}

BENCHMARK(BM_FramesDuringPass)->Args({1920, 1080})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramesDuringPassStepping)->Args({1920, 1080})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FramesSteppingWithoutPass)->Args({1920, 1080})->Iterations(2)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_KeyRoundTrip)
    ->ArgNames({"width", "height", "key_ms"})
    ->Args({1920, 1080, 250})
    ->Args({1920, 1080, 1000})
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(BM_AnalyseTwoHours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputFramesAfterRebuildTwoHours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OutputCombsTwoHours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FramesAfterEditTwoHours)->Iterations(5)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
