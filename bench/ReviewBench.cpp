// The review view on a core, in the headless rig: playing a telecined film at 1080p, counted as the
// frames put on screen per second beside the two things that bound it, the output's own frame rate
// and the core's parallel throughput for the same frames (measured first, in the same benchmark);
// the resident memory's growth over the play beside the picture cache's budget; and one Right press
// onto a prefetched frame (the frame of the key, which should show it).
//
// The core is whatever VSScript library the loader finds: the project's core from build/minicore
// (review_bench_run), or a real VapourSynth with FIELDLOOM_BENCH_SCRIPT naming a script of a
// telecined clip with a field order that loads the IVTC plugin.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include <unistd.h>

#include "shell/Keys.h"
#include "tests/rig/HeadlessRig.h"
#include "video/FrameRequests.h"
#include "workspace/ExampleLayer.h"

namespace {

using Clock = std::chrono::steady_clock;

// A 60 Hz display: the frame loop runs once a refresh while playing.
constexpr auto kRefresh = std::chrono::microseconds(16'667);
// As many requests in flight as the view keeps while playing.
constexpr int kParallelRequests = 16;

// The workspace with a new project on a telecined YUV 4:2:0 film of the benchmark's size, the review
// view open on its first frame and that frame's prefetch window at hand.
struct ReviewRun {
    explicit ReviewRun(benchmark::State& state)
    {
        std::string script;
        if (const char* given = std::getenv("FIELDLOOM_BENCH_SCRIPT")) {
            script = given;
        } else {
            // A folder of this process's own: benchmarks of two builds may run side by side.
            folder = std::filesystem::temp_directory_path() / ("fieldloom-review-bench-" + std::to_string(getpid()));
            std::filesystem::create_directories(folder);
            script = (folder / "film.vpy").string();
            std::ofstream(script) << "clip format=YUV420P8 frames=500 field_order=tff width=" << state.range(0)
                                  << " height=" << state.range(1) << "\npulldown phase=0\nload_plugin "
                                  << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
        }
        layer->NewProject(script);
        Tap(Key::V);
        Settle();
        if (!layer->m_Review.open || !layer->ReviewClip().IsThere() || !layer->m_Review.picture)
            state.SkipWithError("the review view shows no output frame");
    }

    ~ReviewRun()
    {
        std::error_code ignored;
        if (!folder.empty())
            std::filesystem::remove_all(folder, ignored);
    }

    void Frame() { rig.RunFrame(layer); }
    // A key down for one frame and up in the next, as a tap is.
    void Tap(int key)
    {
        rig.Press({key});
        Frame();
        Frame();
    }
    void Settle()
    {
        Frame();
        while (layer->FramesPending()) {
            layer->WaitForFrames();
            Frame();
        }
    }

    // The script's folder, when the benchmark wrote one.
    std::filesystem::path folder;
    TestRig::HeadlessRig rig{ImVec2(1920.0f, 1200.0f)};
    std::shared_ptr<ExampleLayer> layer = std::make_shared<ExampleLayer>();
};

// Frames per second the core delivers of frames [0, count) of the node with kParallelRequests of them
// always in flight, nothing done to them.
double CoreThroughput(const VSAPI& vsapi, VSNode* node, int count)
{
    struct Window {
        std::mutex mutex;
        std::condition_variable changed;
        int inFlight = 0;
        const VSAPI* vsapi = nullptr;
    };
    // Outlives the function: the last callback may still be unlocking it when the wait has returned.
    static Window window;
    window.vsapi = &vsapi;
    const auto onFrame = [](void* userData, const VSFrame* frame, int, VSNode*, const char*) noexcept {
        auto* w = static_cast<Window*>(userData);
        w->vsapi->freeFrame(frame);
        std::lock_guard<std::mutex> lock(w->mutex);
        --w->inFlight;
        w->changed.notify_all();
    };
    const auto start = Clock::now();
    for (int n = 0; n < count; ++n) {
        std::unique_lock<std::mutex> lock(window.mutex);
        window.changed.wait(lock, [] { return window.inFlight < kParallelRequests; });
        ++window.inFlight;
        lock.unlock();
        vsapi.getFrameAsync(n, node, onFrame, &window);
    }
    std::unique_lock<std::mutex> lock(window.mutex);
    window.changed.wait(lock, [] { return window.inFlight == 0; });
    return count / std::chrono::duration<double>(Clock::now() - start).count();
}

int64_t ResidentBytes()
{
    long pages = 0;
    long resident = 0;
    std::ifstream("/proc/self/statm") >> pages >> resident;
    return int64_t{resident} * sysconf(_SC_PAGESIZE);
}

// Space in the review view, with the frame loop running once a refresh for as long as the benchmark
// lasts (playing again from the start at the end). Compare shown/s with goal/s, which is 0.95 of the
// lower of output_fps and core_frames/s.
void BM_ReviewPlay(benchmark::State& state)
{
    ReviewRun run(state);
    ExampleLayer& layer = *run.layer;
    const ReviewedClip clip = layer.ReviewClip();
    if (!clip.IsThere())
        return;
    const double coreRate = CoreThroughput(*layer.m_VSAPI, clip.node, std::min(clip.timeline.frameCount, 240));
    // An all-film clip: four frames each ten fields.
    const double outputRate = static_cast<double>(clip.timeline.fieldRateNum) / static_cast<double>(clip.timeline.fieldRateDen) *
                              Schema::kOutputFramesPerCycle / Schema::kFieldsPerCycle;
    run.Settle();
    const int64_t residentBefore = ResidentBytes();
    uint64_t shown = 0;
    uint64_t dropped = 0;
    run.Tap(Key::Space);
    const auto start = Clock::now();
    auto tick = start;
    for (auto _ : state) {
        tick += kRefresh;
        std::this_thread::sleep_until(tick);
        run.Frame();
        if (!layer.m_Review.playing) {
            shown += layer.m_Review.framesShown;
            dropped += layer.m_Review.framesDropped;
            run.Tap(Key::Home);
            run.Tap(Key::Space);
            tick = Clock::now();
        }
        if (layer.m_FrameError)
            return state.SkipWithError("a frame request failed");
    }
    shown += layer.m_Review.framesShown;
    dropped += layer.m_Review.framesDropped;
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    const double shownRate = static_cast<double>(shown) / seconds;
    const double lower = std::min(outputRate, coreRate);
    state.counters["shown/s"] = shownRate;
    state.counters["dropped/s"] = static_cast<double>(dropped) / seconds;
    state.counters["output_fps"] = outputRate;
    state.counters["core_frames/s"] = coreRate;
    state.counters["goal/s"] = 0.95 * lower;
    state.counters["shown_of_lower"] = shownRate / lower;
    state.counters["resident_growth_MiB"] = static_cast<double>(ResidentBytes() - residentBefore) / (1 << 20);
    state.counters["cache_budget_MiB"] = static_cast<double>(layer.m_Fetch.pictures.Budget()) / (1 << 20);
    state.counters["cache_MiB"] = static_cast<double>(layer.m_Fetch.pictures.Bytes()) / (1 << 20);
}

// Right onto a frame the view has prefetched: the time of the key's frame, which should show it
// (shown_in_frame 1). Goal: at most 16 ms.
void BM_ReviewStepPrefetched(benchmark::State& state)
{
    ReviewRun run(state);
    ExampleLayer& layer = *run.layer;
    if (!layer.ReviewClip().IsThere())
        return;
    int shown = 0;
    for (auto _ : state) {
        run.rig.Press({Key::RightArrow});
        run.Frame();
        const ReviewedClip clip = layer.ReviewClip();
        shown += layer.m_Review.pictureKey == clip.KeyOf(layer.m_Review.frame) ? 1 : 0;
        state.PauseTiming();
        run.Frame();
        if (layer.m_Review.frame + 1 >= clip.timeline.frameCount)
            run.Tap(Key::Home);
        run.Settle();
        state.ResumeTiming();
    }
    state.counters["shown_in_frame"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(BM_ReviewPlay)->Args({1920, 1080})->Args({720, 480})->Unit(benchmark::kMillisecond)->UseRealTime();
// A fixed count: each step is followed, untimed, by the prefetch of the frame that comes into the
// window, which a time-based count would repeat for many times the timed time.
BENCHMARK(BM_ReviewStepPrefetched)->Args({1920, 1080})->Args({720, 480})->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(300);

BENCHMARK_MAIN();
