// The timeline of three hours of 59.94 fields a second (650,000 fields, 65,000 cycles): one UI frame
// that draws the strip 1,584 pixels wide at whole-clip zoom (about 41 cycles a pixel), measured as
// CPU time per frame; then building the per-cycle states from the document, and updating them after
// an edit of one field and after a copy over a scene of 100,000 fields.
#include <benchmark/benchmark.h>

#include <imgui.h>

#include "navigation/CycleStates.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "workspace/TimelineStrip.h"

namespace {

constexpr int kFields = 650000;
constexpr float kStripWidth = 1584.0f;
constexpr float kStripHeight = 40.0f;

// The default cadence with what a worked-on film holds: a scene change every 2,400 fields, an edited
// cycle every 37, a frame without a match every 501 cycles.
const nlohmann::json& Film()
{
    static const nlohmann::json document = [] {
        nlohmann::json film = Project::CreateDocument("film.vpy");
        Project::AppendDefaultCadence(film, 0, kFields);
        for (int field = 2400; field < kFields; field += 2400)
            film[Schema::kSceneChangesKey].push_back(field);
        for (int field = 3; field < kFields; field += 370)
            film[Schema::kActionsKey][static_cast<size_t>(field)] = 2;
        for (int field = 9; field < kFields; field += 5010)
            film[Schema::kActionsKey][static_cast<size_t>(field)] = Schema::kNoOutputFrame;
        return film;
    }();
    return document;
}

void TimelineFrame(benchmark::State& state)
{
    Navigation::CycleStates cycles;
    cycles.Rebuild(Film(), kFields);
    ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    io.IniFilename = nullptr;
    io.DisplaySize = ImVec2(1600.0f, 900.0f);
    io.DeltaTime = 1.0f / 60.0f;
    unsigned char* pixels = nullptr;
    int width = 0;
    int height = 0;
    io.Fonts->GetTexDataAsRGBA32(&pixels, &width, &height);
    const Navigation::TimelineView wholeClip;
    int64_t active = 0;
    for (auto _ : state) {
        ImGui::NewFrame();
        ImGui::SetNextWindowPos(ImVec2(0.0f, 700.0f));
        ImGui::SetNextWindowSize(ImVec2(1600.0f, 80.0f));
        ImGui::Begin("Timeline");
        TimelineStrip::Draw(*ImGui::GetWindowDrawList(), ImGui::GetCursorScreenPos(), ImVec2(kStripWidth, kStripHeight),
                            cycles, wholeClip, active);
        ImGui::End();
        ImGui::Render();
        benchmark::DoNotOptimize(ImGui::GetDrawData()->TotalVtxCount);
        active = (active + 997) % cycles.CycleCount();
    }
    state.counters["vertices"] = static_cast<double>(ImGui::GetDrawData()->TotalVtxCount);
    ImGui::DestroyContext();
}
BENCHMARK(TimelineFrame)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void RebuildStates(benchmark::State& state)
{
    Navigation::CycleStates cycles;
    for (auto _ : state) {
        cycles.Rebuild(Film(), kFields);
        benchmark::DoNotOptimize(cycles.Flags(0));
    }
}
BENCHMARK(RebuildStates)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

void UpdateAfterOneField(benchmark::State& state)
{
    Navigation::CycleStates cycles;
    cycles.Rebuild(Film(), kFields);
    int64_t field = 12345;
    for (auto _ : state) {
        cycles.Update(Film(), {{field, field + 1}});
        field = (field + 7919) % kFields;
    }
}
BENCHMARK(UpdateAfterOneField)->Unit(benchmark::kMicrosecond)->MeasureProcessCPUTime();

void UpdateAfterCopyOverAScene(benchmark::State& state)
{
    Navigation::CycleStates cycles;
    cycles.Rebuild(Film(), kFields);
    for (auto _ : state)
        cycles.Update(Film(), {{200000, 300000}});
}
BENCHMARK(UpdateAfterCopyOverAScene)->Unit(benchmark::kMillisecond)->MeasureProcessCPUTime();

} // namespace

BENCHMARK_MAIN();
