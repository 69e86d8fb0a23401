// Stepping through a film, measured against the core it runs on. The anchors are the core's own time
// for one cycle's 15 frames, requested one after another and all at once (for the next cycle, and for
// the jump the cold step makes, and at the rate of a held key); the workspace's numbers are a Right
// press onto a prefetched and onto a cold cycle, holding Right (stepping on as each cycle is shown,
// and at a user's key repeat rate, counting the cycles shown whole, in turns with the core at that
// rate), and the tool's own share of a refresh (packing and
// uploading), and the memory of a project stepped through whole. The display conversion is measured
// next to a plain copy.
//
// The core is whatever VSScript library the loader finds (see README.md, "Benchmarks"): the project's
// core from build/minicore, or a real VapourSynth. With FIELDLOOM_BENCH_SCRIPT naming a script (for a
// real VapourSynth: a Python script of a telecined YUV clip with a field order that loads the IVTC
// plugin) that script is used at every size; otherwise the project's core gets scripts of its own.
#include <benchmark/benchmark.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <cstdio>
#include <fstream>
#include <malloc.h>
#include <unistd.h>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/ShellGpu.h"
#include "shell/Walnut/Application.h"
#include "shell/Walnut/PixelStaging.h"
#include "video/FrameFetcher.h"
#include "video/PixelPacking.h"
#include "workspace/ExampleLayer.h"

namespace {

constexpr int kSourceFrames = 500;
constexpr int kFramesPerCycle = Schema::kFieldSlots + Schema::kOutputFramesPerCycle;

std::string BenchScript(int width, int height)
{
    if (const char* script = std::getenv("FIELDLOOM_BENCH_SCRIPT"))
        return script;
    char folder[] = "/tmp/fieldloom-bench-XXXXXX";
    if (!mkdtemp(folder))
        return {};
    const std::string script = std::string(folder) + "/film.vpy";
    std::ofstream(script) << "clip format=YUV420P8 width=" << width << " height=" << height
                          << " frames=" << kSourceFrames << " field_order=tff\npulldown phase=0\nload_plugin "
                          << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
    return script;
}

// A workspace on a telecined YUV 4:2:0 clip of the given frame size, with the IVTC filter and a new
// project's document.
std::shared_ptr<ExampleLayer> LoadedWorkspace(benchmark::State& state)
{
    const std::string script = BenchScript(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    auto layer = std::make_shared<ExampleLayer>();
    layer->m_Project = Project::CreateDocument(script);
    layer->LoadScript(script, false);
    if (layer->m_FieldNode)
        Project::AppendDefaultCadence(layer->m_Project, 0, layer->m_FieldCount);
    layer->RebuildOutput();
    if (!layer->m_FieldNode || !layer->m_OutputNode) {
        state.SkipWithError("the script or the IVTC filter did not load");
        return nullptr;
    }
    return layer;
}

int CycleCount(const ExampleLayer& layer)
{
    return layer.m_OutputFrameCount / Schema::kOutputFramesPerCycle;
}

// The frames of cycle c in the order the workspace asks for them, output slots then field slots:
// (node, frame number).
std::vector<std::pair<VSNode*, int>> FramesOfCycle(const ExampleLayer& layer, int cycle)
{
    std::vector<std::pair<VSNode*, int>> frames;
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k)
        frames.emplace_back(layer.m_OutputNode, Schema::kOutputFramesPerCycle * cycle + k);
    for (int slot = 0; slot < Schema::kFieldSlots; ++slot)
        frames.emplace_back(layer.m_FieldNode, Schema::kFieldsPerCycle * cycle + slot);
    return frames;
}

// Every slot whose frame lies inside its clip shows that frame (the last cycle has no next field).
bool ActiveCycleShown(const ExampleLayer& layer)
{
    for (int slot = 0; slot < Schema::kFieldSlots; ++slot)
        if (Schema::kFieldsPerCycle * layer.m_ActiveCycle + slot < layer.m_FieldCount &&
            layer.FieldSlotPicture(slot) != ExampleLayer::SlotPicture::Current)
            return false;
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k)
        if (layer.OutputSlotPicture(k) != ExampleLayer::SlotPicture::Current)
            return false;
    return true;
}

// In a window, hands what was uploaded so far to the GPU, as the end of a frame does.
void SubmitUploads()
{
    if (Walnut::Application* window = Walnut::Application::Get())
        window->Graphics().Uploads.SubmitFrame();
}

// One frame's work on the pictures, as the frame loop does it.
void Frame(ExampleLayer& layer)
{
    layer.UpdateFrames();
    SubmitUploads();
}

// In a window, waits until the GPU has every picture uploaded so far; the textures let go meanwhile
// go back to the pool, as the fences of displayed frames would release them.
void AwaitGpu()
{
    if (Walnut::Application* window = Walnut::Application::Get()) {
        window->Graphics().Uploads.WaitIdle();
        window->Graphics().Device.Releases().ReleaseAll();
    }
}

// Frames of the workspace until the active cycle is shown whole (in a window: on the GPU); false when
// it cannot be (a failed request, or nothing left to wait for).
bool RunUntilShown(ExampleLayer& layer)
{
    Frame(layer);
    while (!ActiveCycleShown(layer)) {
        if (layer.m_FrameError || !layer.FramesPending())
            return false;
        layer.WaitForFrames();
        Frame(layer);
    }
    AwaitGpu();
    return true;
}

// Frames until nothing is in flight or left to request: the prefetch window is complete.
bool RunUntilSettled(ExampleLayer& layer)
{
    if (!RunUntilShown(layer))
        return false;
    while (layer.FramesPending()) {
        layer.WaitForFrames();
        Frame(layer);
    }
    AwaitGpu();
    return true;
}

void MoveTo(ExampleLayer& layer, int cycle)
{
    layer.m_Fetch.travelDirection = cycle < layer.m_ActiveCycle ? -1 : 1;
    layer.m_ActiveCycle = cycle;
    layer.m_NeedsRefresh = true;
}

// At the last cycle, back to the first with its window settled, outside the timing; false when it
// cannot be shown.
bool WrapAtTheEnd(benchmark::State& state, ExampleLayer& layer)
{
    if (layer.m_ActiveCycle + 1 < CycleCount(layer))
        return true;
    state.PauseTiming();
    MoveTo(layer, 0);
    const bool settled = RunUntilSettled(layer);
    state.ResumeTiming();
    return settled;
}

void ReportCycles(benchmark::State& state)
{
    state.counters["cycles/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// Anchor: one cycle's frames requested one after another, as the frame loop did when every request
// was synchronous.
void BM_CoreSerial(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    const VSAPI& vsapi = *layer->m_VSAPI;
    char error[1024];
    int cycle = 0;
    for (auto _ : state) {
        cycle = (cycle + 1) % CycleCount(*layer);
        for (const auto& [node, n] : FramesOfCycle(*layer, cycle))
            vsapi.freeFrame(vsapi.getFrame(n, node, error, sizeof error));
    }
    ReportCycles(state);
}

// One cycle's frames requested at once, nothing done to them but freeing: the core's own work for a
// cycle, which a benchmark can wait for whole.
class CycleOnTheCore {
public:
    explicit CycleOnTheCore(const ExampleLayer& layer) : m_Layer(layer) {}
    // Waits for the frames still on their way: no callback may run into this object once it is gone.
    ~CycleOnTheCore() { Wait(); }

    void Request(int cycle)
    {
        {
            std::lock_guard<std::mutex> lock(m_Mutex);
            m_Left = kFramesPerCycle;
        }
        for (const auto& [node, n] : FramesOfCycle(m_Layer, cycle))
            m_Layer.m_VSAPI->getFrameAsync(n, node, OnFrame, this);
    }
    void Wait()
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        m_Done.wait(lock, [&] { return m_Left == 0; });
    }
    // Whether the cycle is done by the deadline.
    bool WaitUntil(std::chrono::steady_clock::time_point deadline)
    {
        std::unique_lock<std::mutex> lock(m_Mutex);
        return m_Done.wait_until(lock, deadline, [&] { return m_Left == 0; });
    }

private:
    static void VS_CC OnFrame(void* userData, const VSFrame* frame, int, VSNode*, const char*) noexcept
    {
        auto* self = static_cast<CycleOnTheCore*>(userData);
        self->m_Layer.m_VSAPI->freeFrame(frame);
        std::lock_guard<std::mutex> lock(self->m_Mutex);
        if (--self->m_Left == 0)
            self->m_Done.notify_all();
    }

    const ExampleLayer& m_Layer;
    std::mutex m_Mutex;
    std::condition_variable m_Done;
    int m_Left = 0;
};

// The frames of a cycle `stride` cycles after the last one, all requested at once and nothing done to
// them: what the core can deliver.
void CoreParallel(benchmark::State& state, int stride)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    CycleOnTheCore core(*layer);
    int cycle = 0;
    for (auto _ : state) {
        cycle = (cycle + stride) % CycleCount(*layer);
        core.Request(cycle);
        core.Wait();
    }
    ReportCycles(state);
}

// Anchor: the next cycle's frames; the core's N cycles per second that holding Right is measured
// against.
void BM_CoreParallel(benchmark::State& state)
{
    CoreParallel(state, 1);
}

// Cold steps jump seven cycles each.
constexpr int kColdStride = 7;

// Anchor of the cold step: the same jump, which a real source decodes differently from the next
// cycle (a seek rather than the frames that follow).
void BM_CoreParallelJump(benchmark::State& state)
{
    CoreParallel(state, kColdStride);
}

// Right onto a cycle that was never requested (every iteration a cycle far from the last), until all
// 15 pictures are shown, each beside the core's own time for the same jump (core_ms; vs_core is the
// ratio, goal at most 1.2; BM_CoreParallelJump is the same anchor alone).
void BM_StepCold(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    // Prefetching would make the next cold cycle warm; with a budget of one cycle only the active
    // cycle is fetched.
    layer->m_Fetch.pictures = Video::PictureCache<DisplayedFrame>(
        4 * (Schema::kFieldSlots * static_cast<size_t>(layer->m_FieldWidth) * layer->m_FieldHeight +
             Schema::kOutputFramesPerCycle * static_cast<size_t>(layer->m_OutputWidth) * layer->m_OutputHeight));
    // The first fetch of a script warms up what every later one reuses (the core's filters, the
    // display's memory): outside the timing, as in a session it is the load's.
    if (!RunUntilShown(*layer))
        return state.SkipWithError("the active cycle was not shown");
    // Before each step, outside the timing, the core's own time for the same jump (to the cycle
    // between), so that the two meet the same load of the machine.
    using Clock = std::chrono::steady_clock;
    CycleOnTheCore core(*layer);
    Clock::duration coreTime{};
    Clock::duration stepTime{};
    int cycle = 0;
    for (auto _ : state) {
        state.PauseTiming();
        cycle = (cycle + kColdStride) % CycleCount(*layer);
        const auto coreStart = Clock::now();
        core.Request(cycle);
        core.Wait();
        coreTime += Clock::now() - coreStart;
        cycle = (cycle + kColdStride) % CycleCount(*layer);
        state.ResumeTiming();
        const auto stepStart = Clock::now();
        MoveTo(*layer, cycle);
        if (!RunUntilShown(*layer))
            return state.SkipWithError("the active cycle was not shown");
        stepTime += Clock::now() - stepStart;
        layer->m_NeedsRefresh = false;
    }
    ReportCycles(state);
    const auto iterations = static_cast<double>(state.iterations());
    state.counters["core_ms"] = std::chrono::duration<double, std::milli>(coreTime).count() / iterations;
    state.counters["vs_core"] = std::chrono::duration<double>(stepTime) / std::chrono::duration<double>(coreTime);
}

// Right onto a prefetched cycle: the one frame of the key press, which finds the pictures cached and
// uploads them. The prefetch of the next window runs outside the timing.
void BM_StepPrefetched(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    if (!RunUntilSettled(*layer))
        return state.SkipWithError("the active cycle was not shown");
    int shown = 0;
    for (auto _ : state) {
        if (!WrapAtTheEnd(state, *layer))
            return state.SkipWithError("the active cycle was not shown");
        MoveTo(*layer, layer->m_ActiveCycle + 1);
        Frame(*layer);
        AwaitGpu();
        layer->m_NeedsRefresh = false;
        shown += ActiveCycleShown(*layer) ? 1 : 0;
        state.PauseTiming();
        const bool settled = RunUntilSettled(*layer);
        state.ResumeTiming();
        if (!settled)
            return state.SkipWithError("the active cycle was not shown");
    }
    state.counters["shown_in_frame"] = static_cast<double>(shown) / static_cast<double>(state.iterations());
    ReportCycles(state);
}

// Holding Right as fast as pictures come: the next cycle as soon as the active one is shown whole.
// Compare cycles/s with BM_CoreParallel's.
void BM_HoldRight(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    if (!RunUntilShown(*layer))
        return state.SkipWithError("the active cycle was not shown");
    for (auto _ : state) {
        if (!WrapAtTheEnd(state, *layer))
            return state.SkipWithError("the active cycle was not shown");
        MoveTo(*layer, layer->m_ActiveCycle + 1);
        if (!RunUntilShown(*layer))
            return state.SkipWithError("the active cycle was not shown");
        layer->m_NeedsRefresh = false;
    }
    ReportCycles(state);
}

// The cycle whose 15 pictures the slots all show, or -1 when they do not show one whole cycle.
int32_t WholeCycleShown(const ExampleLayer& layer)
{
    const int32_t cycle = layer.m_OutputShown[0].frame / Schema::kOutputFramesPerCycle;
    for (int k = 0; k < Schema::kOutputFramesPerCycle; ++k)
        if (!layer.m_Fetch.generations.IsCurrent(layer.m_OutputShown[k]) ||
            layer.m_OutputShown[k].frame != Schema::kOutputFramesPerCycle * cycle + k)
            return -1;
    for (int slot = 0; slot < Schema::kFieldSlots; ++slot)
        if (Schema::kFieldsPerCycle * cycle + slot < layer.m_FieldCount &&
            (!layer.m_Fetch.generations.IsCurrent(layer.m_FieldShown[slot]) ||
             layer.m_FieldShown[slot].frame != Schema::kFieldsPerCycle * cycle + slot))
            return -1;
    return cycle;
}

// A held key repeats about 30 times a second on the common desktops (GNOME's and Windows' default
// repeat; X's own is 25).
constexpr auto kKeyRepeatPeriod = std::chrono::microseconds(33'333);
// Each side of the held-key benchmark holds the key this many repeats (a second) at a time.
constexpr int kKeysPerBurst = 30;

// The core at the held key's request rate: the key moves on a cycle every repeat period from `first`;
// whenever the core has finished the cycle it was given, it is given the cycle the key has reached (at
// once when the key is past it, else at the next key). The cycles the core finished; one still on its
// way at the end is waited for, uncounted.
int CoreCyclesAtKeyRate(CycleOnTheCore& core, int first)
{
    using Clock = std::chrono::steady_clock;
    int requested = first;
    int finished = 0;
    core.Request(requested);
    auto nextKey = Clock::now();
    for (int key = 1; key <= kKeysPerBurst; ++key) {
        const int keyCycle = first + key;
        nextKey += kKeyRepeatPeriod;
        while (core.WaitUntil(nextKey)) {
            if (requested == keyCycle) {
                std::this_thread::sleep_until(nextKey);
                break;
            }
            ++finished;
            requested = keyCycle;
            core.Request(requested);
        }
    }
    if (core.WaitUntil(nextKey))
        ++finished;
    core.Wait();
    return finished;
}

// The workspace with Right held from `first` at the key repeat rate, whether or not the pictures have
// come; between keys the loop runs a frame whenever a result arrives, as the window wakes for them.
// The cycles whose 15 pictures were all on screen together; what is still on its way at the end is
// let go, uncounted.
int CyclesShownAtKeyRate(ExampleLayer& layer, int first)
{
    using Clock = std::chrono::steady_clock;
    MoveTo(layer, first);
    int complete = 0;
    int32_t lastCounted = WholeCycleShown(layer);
    auto nextKey = Clock::now();
    for (int key = 0; key <= kKeysPerBurst && !layer.m_FrameError; ++key) {
        if (key > 0)
            MoveTo(layer, first + key);
        nextKey += kKeyRepeatPeriod;
        do {
            Frame(layer);
            layer.m_NeedsRefresh = false;
            const int32_t shown = WholeCycleShown(layer);
            if (shown >= 0 && shown != lastCounted) {
                ++complete;
                lastCounted = shown;
            }
        } while (layer.m_Fetcher->WaitForArrival(nextKey));
    }
    while (!layer.m_Fetcher->InFlight().empty()) {
        layer.m_Fetcher->WaitForArrival();
        layer.m_Fetcher->TakeArrived();
    }
    return complete;
}

// Holding Right at a user's key repeat rate, beside the core at the same request rate. The two take
// turns a second at a time, each going on from the cycle where the other stopped, so that both meet
// the same load of the machine and the same decoder (a real source decodes a jump of a few cycles by
// reading through them). Reported: complete_cycles/s, the cycles whose 15 pictures were all on screen
// together, per second; core_cycles/s, the cycles the core finished, per second; vs_core, the first
// over the second (goal: at least 0.8).
void BM_HoldRightAtKeyRate(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    if (!RunUntilShown(*layer))
        return state.SkipWithError("the active cycle was not shown");
    CycleOnTheCore core(*layer);
    int shown = 0;
    int finished = 0;
    int bursts = 0;
    int cycle = 0;
    const auto nextBurst = [&] {
        cycle += kKeysPerBurst + 1;
        if (cycle + kKeysPerBurst >= CycleCount(*layer))
            cycle = 0;
    };
    for (auto _ : state) {
        finished += CoreCyclesAtKeyRate(core, cycle);
        nextBurst();
        shown += CyclesShownAtKeyRate(*layer, cycle);
        nextBurst();
        ++bursts;
        if (layer->m_FrameError)
            return state.SkipWithError("a frame request failed");
    }
    const double seconds = std::chrono::duration<double>(kKeyRepeatPeriod * kKeysPerBurst).count() * bursts;
    state.counters["complete_cycles/s"] = static_cast<double>(shown) / seconds;
    state.counters["core_cycles/s"] = static_cast<double>(finished) / seconds;
    state.counters["vs_core"] = finished > 0 ? static_cast<double>(shown) / static_cast<double>(finished) : 0.0;
}

// The memory of a project in use: every cycle of the clip stepped onto with its prefetch window
// settled, after which the pictures kept are at their budget and the core's frame cache at its cap.
// Reported: the process's resident set (goal for 1080p: at most 1 GB), and beside it the pictures the
// window keeps and the core's frame cache. Run it alone (--benchmark_filter=ResidentSetSteppingThrough/1920) for a
// resident set that no other benchmark's memory is left in.
void BM_ResidentSetSteppingThrough(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    for (auto _ : state) {
        for (int cycle = 0; cycle < CycleCount(*layer); ++cycle) {
            MoveTo(*layer, cycle);
            if (!RunUntilSettled(*layer))
                return state.SkipWithError("the active cycle was not shown");
            layer->m_NeedsRefresh = false;
        }
    }
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    VSCoreInfo core{};
    layer->m_VSAPI->getCoreInfo(layer->m_VSSAPI->getCore(layer->m_Script), &core);
    constexpr double kMiB = 1 << 20;
    state.counters["resident_MB"] = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / kMiB;
    state.counters["pictures_MB"] = static_cast<double>(layer->m_Fetch.pictures.Bytes()) / kMiB;
    state.counters["core_cache_MB"] = static_cast<double>(core.usedFramebufferSize) / kMiB;
}

// The tool's share of a refresh: packing 15 frames that the core has already made into the memory
// the display shows from, and making their images, as their arrival does (in a window, until the GPU
// has them). The workspace packs on the core's threads; here it is all on one.
void BM_ToolPerRefresh(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(state);
    if (!layer)
        return;
    const VSAPI& vsapi = *layer->m_VSAPI;
    Walnut::PixelStaging fieldStaging(static_cast<uint32_t>(layer->m_FieldWidth), static_cast<uint32_t>(layer->m_FieldHeight));
    Walnut::PixelStaging outputStaging(static_cast<uint32_t>(layer->m_OutputWidth),
                                       static_cast<uint32_t>(layer->m_OutputHeight));
    fieldStaging.KeepFree(Schema::kFieldSlots);
    outputStaging.KeepFree(Schema::kOutputFramesPerCycle);
    char error[1024];
    // Each frame with the pool of its clip's picture size.
    std::vector<std::pair<const VSFrame*, Walnut::PixelStaging*>> frames;
    for (const auto& [node, n] : FramesOfCycle(*layer, 0))
        frames.emplace_back(vsapi.getFrame(n, node, error, sizeof error),
                            node == layer->m_FieldNode ? &fieldStaging : &outputStaging);
    for (auto _ : state) {
        std::vector<std::unique_ptr<Walnut::Image>> images;
        for (const auto& [frame, staging] : frames) {
            Walnut::StagedPixels pixels = staging->Take();
            Video::PackFrame(vsapi, frame, pixels.Pixels(), static_cast<ptrdiff_t>(pixels.RowPitch()));
            images.push_back(std::make_unique<Walnut::Image>(std::move(pixels)));
        }
        SubmitUploads();
        AwaitGpu();
    }
    for (const auto& entry : frames)
        vsapi.freeFrame(entry.first);
    ReportCycles(state);
}

// Rows of real frames are padded to a multiple of 64 bytes.
int PaddedStride(int width)
{
    return (width + 63) / 64 * 64;
}

// One frame of the given size.
void BM_PackPlanarRgbToRgba(benchmark::State& state)
{
    const int width = static_cast<int>(state.range(0));
    const int height = static_cast<int>(state.range(1));
    const int stride = PaddedStride(width);
    const std::vector<uint8_t> r(static_cast<size_t>(stride) * height, 10);
    const std::vector<uint8_t> g(r.size(), 20);
    const std::vector<uint8_t> b(r.size(), 30);
    std::vector<uint8_t> rgba(4 * static_cast<size_t>(width) * height);
    for (auto _ : state) {
        Video::PackPlanarRgbToRgba(r.data(), stride, g.data(), stride, b.data(), stride, width, height, rgba.data(),
                                   4 * static_cast<ptrdiff_t>(width));
        benchmark::DoNotOptimize(rgba.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(rgba.size()));
}

// A copy of as many bytes as the packing writes.
void BM_MemcpySameBytes(benchmark::State& state)
{
    const size_t size = 4 * static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
    const std::vector<uint8_t> source(size, 7);
    std::vector<uint8_t> destination(size);
    for (auto _ : state) {
        std::memcpy(destination.data(), source.data(), size);
        benchmark::DoNotOptimize(destination.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(size));
}

// The frame sizes of the stepping benchmarks, timed by the wall clock: the work runs on the core's
// threads.
void SteppingSizes(benchmark::internal::Benchmark* benchmark)
{
    benchmark->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond)->UseRealTime();
}

BENCHMARK(BM_CoreSerial)->Apply(SteppingSizes);
BENCHMARK(BM_CoreParallel)->Apply(SteppingSizes);
BENCHMARK(BM_CoreParallelJump)->Apply(SteppingSizes);
BENCHMARK(BM_StepCold)->Apply(SteppingSizes);
BENCHMARK(BM_StepPrefetched)->Apply(SteppingSizes);
BENCHMARK(BM_HoldRight)->Apply(SteppingSizes);
BENCHMARK(BM_HoldRightAtKeyRate)->Apply(SteppingSizes);
BENCHMARK(BM_ToolPerRefresh)->Apply(SteppingSizes);
BENCHMARK(BM_ResidentSetSteppingThrough)->Apply(SteppingSizes)->Iterations(1);
BENCHMARK(BM_PackPlanarRgbToRgba)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySameBytes)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace

int main(int argc, char** argv)
{
    // FIELDLOOM_BENCH_WINDOW: in a real window (the video_bench_window target runs it under Xvfb), so
    // that pictures are packed into staging memory and copied into textures on the GPU.
    std::unique_ptr<Walnut::Application> window;
    if (std::getenv("FIELDLOOM_BENCH_WINDOW"))
        window = std::make_unique<Walnut::Application>(Walnut::AppSettings{"video bench", 1280, 720});
    // Without a GPU staged pixels are plain heap memory, and glibc would give each freed block of a
    // picture's size back to the kernel and fault the next one in anew: work the window never does,
    // since its textures and staging memory are kept and reused. Freed blocks stay in the heap instead.
    mallopt(M_MMAP_THRESHOLD, 256 << 20);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
    benchmark::Initialize(&argc, argv);
    if (benchmark::ReportUnrecognizedArguments(argc, argv))
        return 1;
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
