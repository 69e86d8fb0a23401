// One refresh of the slot images (11 fields and 4 output frames) on the project's core, split into
// the time the core takes to produce the frames and the time the tool takes to pack and upload them;
// and the display conversion next to a plain copy of the same number of bytes.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "video/Pipeline.h"
#include "video/PixelPacking.h"
#include "workspace/ExampleLayer.h"

namespace {

using Schema::kFieldsPerCycle;
using Schema::kOutputFramesPerCycle;
constexpr int kSourceFrames = 500;

// A workspace on a telecined YUV 4:2:0 test clip of the given frame size, with the IVTC filter.
std::shared_ptr<ExampleLayer> LoadedWorkspace(int width, int height)
{
    char folder[] = "/tmp/fieldloom-bench-XXXXXX";
    if (!mkdtemp(folder))
        return nullptr;
    const std::string script = std::string(folder) + "/film.vpy";
    std::ofstream(script) << "clip format=YUV420P8 width=" << width << " height=" << height
                          << " frames=" << kSourceFrames << " field_order=tff\npulldown phase=0\nload_plugin "
                          << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
    auto layer = std::make_shared<ExampleLayer>();
    layer->m_Project = Project::CreateDocument(script);
    Project::AppendDefaultCadence(layer->m_Project, 0, 2 * kSourceFrames);
    layer->LoadScript(script, true);
    if (!layer->m_FieldNode || !layer->m_OutputNode)
        return nullptr;
    return layer;
}

// Cycles in turn, so that no refresh asks for the frames of the one before.
int NextCycle(const ExampleLayer& layer, int cycle)
{
    const int cycles = layer.m_OutputFrameCount / kOutputFramesPerCycle;
    return (cycle + 1) % cycles;
}

void ReportPerRefresh(benchmark::State& state)
{
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["refreshes/s"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// The whole refresh as the frame loop runs it.
void BM_Refresh(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!layer) {
        state.SkipWithError("the script or the IVTC filter did not load");
        return;
    }
    int cycle = 0;
    for (auto _ : state) {
        layer->m_ActiveCycle = cycle = NextCycle(*layer, cycle);
        layer->m_NeedsRefresh = true;
        layer->FetchFieldSlots();
        for (int k = 0; k < ExampleLayer::kOutputSlots; ++k)
            layer->FetchOutputSlot(k);
    }
    if (layer->m_FrameError)
        state.SkipWithError("a frame request failed");
    ReportPerRefresh(state);
}

// The core's share: the same 15 requests, with nothing done to the frames.
void BM_RefreshCoreOnly(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!layer) {
        state.SkipWithError("the script or the IVTC filter did not load");
        return;
    }
    const VSAPI& vsapi = *layer->m_VSAPI;
    char error[ExampleLayer::kErrorBufferSize];
    int cycle = 0;
    for (auto _ : state) {
        cycle = NextCycle(*layer, cycle);
        for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot)
            vsapi.freeFrame(vsapi.getFrame(kFieldsPerCycle * cycle + slot, layer->m_FieldNode, error, sizeof error));
        for (int k = 0; k < ExampleLayer::kOutputSlots; ++k)
            vsapi.freeFrame(vsapi.getFrame(kOutputFramesPerCycle * cycle + k, layer->m_OutputNode, error, sizeof error));
    }
    ReportPerRefresh(state);
}

// The tool's share: packing and uploading 15 frames that the core has already made.
void BM_RefreshToolOnly(benchmark::State& state)
{
    const auto layer = LoadedWorkspace(static_cast<int>(state.range(0)), static_cast<int>(state.range(1)));
    if (!layer) {
        state.SkipWithError("the script or the IVTC filter did not load");
        return;
    }
    const VSAPI& vsapi = *layer->m_VSAPI;
    char error[ExampleLayer::kErrorBufferSize];
    std::vector<const VSFrame*> fields;
    std::vector<const VSFrame*> outputs;
    for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot)
        fields.push_back(vsapi.getFrame(slot, layer->m_FieldNode, error, sizeof error));
    for (int k = 0; k < ExampleLayer::kOutputSlots; ++k)
        outputs.push_back(vsapi.getFrame(k, layer->m_OutputNode, error, sizeof error));
    for (auto _ : state) {
        for (int slot = 0; slot < ExampleLayer::kFieldSlots; ++slot) {
            const auto rgba = Video::PackFrameToRgba(vsapi, fields[slot], layer->m_FieldWidth, layer->m_FieldHeight);
            layer->m_FieldImages[slot]->UploadPixels(rgba.get());
        }
        for (int k = 0; k < ExampleLayer::kOutputSlots; ++k) {
            const auto rgba = Video::PackFrameToRgba(vsapi, outputs[k], layer->m_OutputWidth, layer->m_OutputHeight);
            layer->m_OutputImages[k]->UploadPixels(rgba.get());
        }
    }
    for (const VSFrame* frame : fields)
        vsapi.freeFrame(frame);
    for (const VSFrame* frame : outputs)
        vsapi.freeFrame(frame);
    ReportPerRefresh(state);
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
        Video::PackPlanarRgbToRgba(r.data(), stride, g.data(), stride, b.data(), stride, width, height, rgba.data());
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

BENCHMARK(BM_Refresh)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshCoreOnly)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_RefreshToolOnly)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PackPlanarRgbToRgba)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_MemcpySameBytes)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
