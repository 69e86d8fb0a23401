// Saving and opening a project of three hours of 59.94 fields a second (650,000 fields), whole and by
// phase: time, and the peak heap in use above what was held before the operation, next to the size of
// the JSON text; and what the undo history of the edits keeps.
//
// The heap is counted by replacing the global operator new and delete, with each block's usable size
// from the allocator, so the figure is exact and repeatable (no page-level noise as with the resident
// set size) and covers everything the document, the JSON library and the strings allocate. zlib
// allocates with malloc and is not counted: its fixed state is about 260 KiB for deflate
// (window bits 15, memory level 8) and 40 KiB for inflate, whatever the size of the text.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>

#include <malloc.h>

#include "project/Compression.h"
#include "project/DocumentEditor.h"
#include "project/EditHistory.h"
#include "project/SceneCopy.h"
#include "project/ProjectDocument.h"
#include "project/ProjectFile.h"
#include "project/Schema.h"

namespace {

std::atomic<std::size_t> g_HeapInUse{0};
std::atomic<std::size_t> g_HeapPeak{0};

void CountAllocation(void* block)
{
    const std::size_t inUse = g_HeapInUse.fetch_add(malloc_usable_size(block), std::memory_order_relaxed) +
                              malloc_usable_size(block);
    std::size_t peak = g_HeapPeak.load(std::memory_order_relaxed);
    while (inUse > peak && !g_HeapPeak.compare_exchange_weak(peak, inUse, std::memory_order_relaxed)) {
    }
}

void* Allocate(std::size_t size)
{
    void* block = std::malloc(size ? size : 1);
    if (!block)
        throw std::bad_alloc();
    CountAllocation(block);
    return block;
}

void Release(void* block) noexcept
{
    if (!block)
        return;
    g_HeapInUse.fetch_sub(malloc_usable_size(block), std::memory_order_relaxed);
    std::free(block);
}

} // namespace

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }

namespace {

constexpr int kFields = 650'000;
constexpr int kFieldsPerScene = 1'200;
constexpr int kOutputFramesPerNoMatch = 500;

// The highest heap use above the level at its start, over the runs of one benchmark.
class HeapPeak {
public:
    void BeginRun()
    {
        m_Baseline = g_HeapInUse.load(std::memory_order_relaxed);
        g_HeapPeak.store(m_Baseline, std::memory_order_relaxed);
    }
    void EndRun() { m_Peak = std::max(m_Peak, g_HeapPeak.load(std::memory_order_relaxed) - m_Baseline); }
    std::size_t Peak() const { return m_Peak; }

private:
    std::size_t m_Baseline = 0;
    std::size_t m_Peak = 0;
};

nlohmann::json LargeProject()
{
    nlohmann::json document = Project::CreateDocument("/home/user/clips/three hours.vpy");
    Project::AppendDefaultCadence(document, 0, kFields);
    for (int field = 0; field < kFields; field += kFieldsPerScene)
        Project::ToggleSceneChange(document, field + 3);
    for (int frame = 0; frame < kFields / Schema::kFieldsPerCycle * Schema::kOutputFramesPerCycle; frame += kOutputFramesPerNoMatch)
        Project::ToggleNoMatchHandling(document, frame);
    Project::RecordActiveCycle(document, 12'345);
    return document;
}

struct Fixture {
    nlohmann::json document = LargeProject();
    std::string text = Project::SerializeDocument(document);
    std::string compressed = Project::CompressString(text.data(), text.size(), -1);
    std::filesystem::path folder = std::filesystem::temp_directory_path() / "fieldloom-project-bench";
    std::string path;

    Fixture()
    {
        std::filesystem::create_directories(folder);
        path = (folder / "three hours.ivtc").string();
        Project::WriteProjectFile(path, document);
    }
    ~Fixture()
    {
        std::error_code ignored;
        std::filesystem::remove_all(folder, ignored);
    }
};

Fixture& Shared()
{
    static Fixture fixture;
    return fixture;
}

constexpr double kMiB = 1024.0 * 1024.0;

void Report(benchmark::State& state, const HeapPeak& heap)
{
    const Fixture& fixture = Shared();
    state.counters["text_MiB"] = static_cast<double>(fixture.text.size()) / kMiB;
    state.counters["file_KiB"] = static_cast<double>(fixture.compressed.size()) / 1024.0;
    state.counters["peak_heap_MiB"] = static_cast<double>(heap.Peak()) / kMiB;
    state.counters["peak_per_text"] = static_cast<double>(heap.Peak()) / static_cast<double>(fixture.text.size());
}

// The operation's result is destroyed only after the peak is taken: the JSON library takes the
// elements of a large array into a vector of its own while destroying it, which belongs to whoever
// drops the document, not to the operation that made it.
template <typename Operation>
void MeasureRuns(benchmark::State& state, Operation operation)
{
    HeapPeak heap;
    for (auto _ : state) {
        heap.BeginRun();
        const auto result = operation();
        heap.EndRun();
        benchmark::DoNotOptimize(result);
    }
    Report(state, heap);
}

// Every step of a save: the cycle into the document, the text, the compression, and the atomic write
// with its syncs.
void BM_SaveProject(benchmark::State& state)
{
    Fixture& fixture = Shared();
    MeasureRuns(state, [&] {
        Project::RecordActiveCycle(fixture.document, 12'345);
        Project::WriteProjectFile(fixture.path, fixture.document);
        return fixture.path.size();
    });
}

// Every step of an open up to the script: read, decompress, parse, the two bookkeeping values. The
// peak includes the opened document, which is what the open produces.
void BM_OpenProject(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    MeasureRuns(state, [&] { return Project::ReadStoredProject(fixture.path); });
}

// The heap the document itself holds, to tell an open's overhead from its result.
void BM_DocumentCopy(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    MeasureRuns(state, [&] { return nlohmann::json(fixture.document); });
}

// The phases.
void BM_Serialize(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    MeasureRuns(state, [&] { return Project::SerializeDocument(fixture.document); });
}

void BM_Compress(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    MeasureRuns(state, [&] { return Project::CompressString(fixture.text.data(), fixture.text.size(), -1); });
}

void BM_Decompress(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    MeasureRuns(state, [&] {
        return Project::DecompressString(fixture.compressed.data(), fixture.compressed.size(),
                                         Project::kDecompressionLimit);
    });
}

void BM_Parse(benchmark::State& state)
{
    const Fixture& fixture = Shared();
    MeasureRuns(state, [&] { return Project::ParseDocument(fixture.text); });
}

// The undo history's memory: what one T over a scene of 100,000 fields, and 10,000 single-key edits
// on the 650,000-field project, keep on the heap once made (the history holds the changed entries,
// never copies of the document).
constexpr int kSceneFields = 100'000;
constexpr int kSingleKeyEdits = 10'000;

void ReportHistory(benchmark::State& state, std::size_t held, std::size_t entries)
{
    state.counters["history_KiB"] = static_cast<double>(held) / 1024.0;
    state.counters["changed_entries"] = static_cast<double>(entries);
    state.counters["bytes_per_entry"] = static_cast<double>(held) / static_cast<double>(entries);
}

void BM_HistoryOfOneSceneCopy(benchmark::State& state)
{
    // One scene; cycle 0 holds the cadence shifted by one field, so T rewrites every code and note.
    nlohmann::json scene = Project::CreateDocument("/home/user/clips/scene.vpy");
    Project::AppendDefaultCadence(scene, 0, kSceneFields);
    for (int field = 0; field < Schema::kFieldsPerCycle; ++field) {
        Project::SetAction(scene, field, Project::DefaultActionCode(field + 1));
        Project::SetNote(scene, field, Project::DefaultNote(field + 1));
    }
    std::size_t held = 0;
    std::size_t entries = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nlohmann::json document = scene;
        Project::EditHistory history;
        state.ResumeTiming();
        const std::size_t before = g_HeapInUse.load(std::memory_order_relaxed);
        Project::DocumentEditor editor(document);
        Project::CopyCycleOverScene(editor, 0, kSceneFields);
        entries = editor.Changes().Size();
        history.Push({"T over scene [0, 99999]", 0, editor.TakeChanges()});
        held = g_HeapInUse.load(std::memory_order_relaxed) - before;
    }
    ReportHistory(state, held, entries);
}

void BM_HistoryOfSingleKeyEdits(benchmark::State& state)
{
    Fixture& fixture = Shared();
    std::size_t held = 0;
    for (auto _ : state) {
        state.PauseTiming();
        nlohmann::json document = fixture.document;
        state.ResumeTiming();
        const std::size_t before = g_HeapInUse.load(std::memory_order_relaxed);
        Project::EditHistory history;
        for (int i = 0; i < kSingleKeyEdits; ++i) {
            const int field = static_cast<int>((int64_t{i} * 6'151) % kFields);
            Project::DocumentEditor editor(document);
            Project::SetAction(editor, field, 5);
            history.Push({"code 5 at field " + std::to_string(field), field / Schema::kFieldsPerCycle, editor.TakeChanges()});
        }
        held = g_HeapInUse.load(std::memory_order_relaxed) - before;
    }
    ReportHistory(state, held, kSingleKeyEdits);
}

BENCHMARK(BM_HistoryOfOneSceneCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HistoryOfSingleKeyEdits)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SaveProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenProject)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DocumentCopy)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Serialize)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Compress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Decompress)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Parse)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
