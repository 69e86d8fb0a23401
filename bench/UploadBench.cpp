// The texture upload path of the real shell (a window on Mesa's software Vulkan device under Xvfb):
// one refresh's 15 images staged, copied on the GPU and waited for (and the UI thread's share of it),
// against a plain memcpy of the same bytes; a load's 15 new images, whose textures come back from the
// pool; and the way arriving frames take, 15 new images made from staged pixels (written straight
// into textures on this device, or with FIELDLOOM_STAGED_UPLOADS=1 copied from staging memory as on a
// discrete GPU).
#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <memory>
#include <utility>
#include <vector>

#include "shell/ShellGpu.h"
#include "shell/Walnut/Application.h"
#include "shell/Walnut/Image.h"
#include "shell/Walnut/PixelStaging.h"

namespace {

constexpr int kImagesPerRefresh = 15; // 11 fields and 4 output frames

Walnut::Application& Shell()
{
    static Walnut::Application shell(Walnut::AppSettings{"upload bench", 640, 360});
    return shell;
}

size_t ImageBytes(const benchmark::State& state)
{
    return 4 * static_cast<size_t>(state.range(0)) * static_cast<size_t>(state.range(1));
}

std::array<std::unique_ptr<Walnut::Image>, kImagesPerRefresh> MakeImages(const benchmark::State& state)
{
    std::array<std::unique_ptr<Walnut::Image>, kImagesPerRefresh> images;
    for (auto& image : images)
        image = std::make_unique<Walnut::Image>(static_cast<uint32_t>(state.range(0)),
                                                static_cast<uint32_t>(state.range(1)), Walnut::PixelFormat::Rgba8);
    return images;
}

// The end of a frame's uploads, waited for on the GPU.
void FinishUploads()
{
    Walnut::TextureUploads& uploads = Shell().Graphics().Uploads;
    uploads.SubmitFrame();
    uploads.WaitIdle();
}

// All of the GPU's work is done and no frame is in flight: held-back textures can go to the pool.
void FinishOnGpu()
{
    FinishUploads();
    Shell().Graphics().Device.Releases().ReleaseAll();
}

void ReportBytes(benchmark::State& state)
{
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * kImagesPerRefresh *
                            static_cast<int64_t>(ImageBytes(state)));
}

// One refresh: 15 uploads from the caller's buffers, until the GPU has them; or only the UI thread's
// share, staging and submitting, while the GPU's copies run on (waited for outside the timing).
void BM_UploadRefresh(benchmark::State& state, bool uiThreadOnly)
{
    const auto images = MakeImages(state);
    const std::vector<uint8_t> pixels(ImageBytes(state), 0x5A);
    FinishOnGpu();
    for (auto _ : state) {
        for (const auto& image : images)
            image->UploadPixels(pixels.data());
        if (uiThreadOnly) {
            Shell().Graphics().Uploads.SubmitFrame();
            state.PauseTiming();
        }
        FinishUploads();
        if (uiThreadOnly)
            state.ResumeTiming();
    }
    ReportBytes(state);
}

// The anchor: copying the same bytes once in memory.
void BM_MemcpyRefresh(benchmark::State& state)
{
    const std::vector<uint8_t> pixels(ImageBytes(state), 0x5A);
    std::vector<std::vector<uint8_t>> destinations(kImagesPerRefresh, std::vector<uint8_t>(ImageBytes(state)));
    for (auto _ : state) {
        for (std::vector<uint8_t>& destination : destinations) {
            std::memcpy(destination.data(), pixels.data(), pixels.size());
            benchmark::DoNotOptimize(destination.data());
        }
        benchmark::ClobberMemory();
    }
    ReportBytes(state);
}

// A load or a rebuild: 15 new images replace the old ones and are uploaded.
void BM_ReplaceAndUpload(benchmark::State& state)
{
    auto images = MakeImages(state);
    const std::vector<uint8_t> pixels(ImageBytes(state), 0x5A);
    FinishOnGpu();
    for (auto _ : state) {
        images = MakeImages(state);
        for (const auto& image : images)
            image->UploadPixels(pixels.data());
        FinishOnGpu();
    }
    ReportBytes(state);
}

// Arriving frames: 15 pictures written into staged pixels, and the images made from them, until the
// GPU has them; the images of the refresh before are let go, as the picture cache lets them go.
void BM_StagedRefresh(benchmark::State& state)
{
    const std::vector<uint8_t> pixels(ImageBytes(state), 0x5A);
    Walnut::PixelStaging staging(static_cast<uint32_t>(state.range(0)), static_cast<uint32_t>(state.range(1)));
    std::vector<std::unique_ptr<Walnut::Image>> images;
    for (auto _ : state) {
        staging.KeepFree(kImagesPerRefresh);
        images.clear();
        for (int i = 0; i < kImagesPerRefresh; ++i) {
            Walnut::StagedPixels staged = staging.Take();
            for (uint32_t y = 0; y < staged.Height(); ++y)
                std::memcpy(staged.Pixels() + y * staged.RowPitch(), pixels.data() + y * 4 * staged.Width(),
                            4 * size_t{staged.Width()});
            images.push_back(std::make_unique<Walnut::Image>(std::move(staged)));
        }
        FinishOnGpu();
    }
    images.clear();
    FinishOnGpu();
    ReportBytes(state);
}

BENCHMARK_CAPTURE(BM_UploadRefresh, untilOnGpu, false)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_UploadRefresh, uiThread, true)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MemcpyRefresh)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReplaceAndUpload)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StagedRefresh)->Args({720, 480})->Args({1920, 1080})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    Shell();
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
