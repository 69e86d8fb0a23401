// Undo and redo on a three-hour project (650,000 fields) in a headless workspace on the project's core,
// against an edit of the same project: the time of the frame of the key (the labels and the field
// pictures change in it), and the time until the output is current again. Beside them, what 20 undos
// and 20 redos leave on the heap (in use and taken from the system) and in the resident set, next to
// the pictures of the cycles visited, which stay in their cache within its budget.
//
// Run: cmake --build build --target history_bench_run
#include <benchmark/benchmark.h>

#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "analysis/Statistics.h"
#include "project/DocumentEditor.h"
#include "project/ProjectDocument.h"
#include "project/Schema.h"
#include "shell/Keys.h"
#include "tests/rig/HeadlessRig.h"
#include "workspace/ExampleLayer.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFilmFrames = 325'000; // 650,000 fields
constexpr int kSteps = 20;

std::string Script()
{
    char folder[] = "/tmp/fieldloom-history-bench-XXXXXX";
    if (!mkdtemp(folder))
        return {};
    setenv("XDG_STATE_HOME", folder, 1); // the journal of the unsaved project
    const fs::path script = fs::path(folder) / "film.vpy";
    std::ofstream(script) << "clip format=YUV420P8 width=320 height=240 frames=" << kFilmFrames
                          << " field_order=tff\npulldown phase=0\nload_plugin " << FIELDLOOM_IVTC_PLUGIN << "\noutput\n";
    return script.string();
}

struct Memory {
    double heapInUseMB = 0;  // malloc's blocks in use
    double heapTakenMB = 0;  // what malloc holds from the system (arenas and mapped blocks)
    double residentMB = 0;
};

Memory MemoryNow()
{
    const struct mallinfo2 info = mallinfo2();
    Memory memory;
    memory.heapInUseMB = static_cast<double>(info.uordblks + info.hblkhd) / (1 << 20);
    memory.heapTakenMB = static_cast<double>(info.arena + info.hblkhd) / (1 << 20);
    long pages = 0, resident = 0;
    if (FILE* statm = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(statm, "%ld %ld", &pages, &resident) != 2)
            resident = 0;
        std::fclose(statm);
    }
    memory.residentMB = static_cast<double>(resident) * static_cast<double>(sysconf(_SC_PAGESIZE)) / (1 << 20);
    return memory;
}

using Analysis::Median;

class Session {
public:
    Session() : m_Layer(std::make_shared<ExampleLayer>())
    {
        m_Layer->NewProject(Script());
        for (int i = 0; i < 5; ++i)
            Frame();
        Settle();
    }

    bool Loaded() const { return m_Layer->m_FieldCount == 2 * kFilmFrames && m_Layer->m_OutputNode; }

    // One frame, timed in milliseconds.
    double Frame()
    {
        const auto start = Clock::now();
        m_Rig.RunFrame(m_Layer);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // Frames until the output is current and every picture of the window has arrived; milliseconds.
    double Settle()
    {
        const auto start = Clock::now();
        do {
            if (m_Layer->FramesPending())
                m_Layer->WaitForFrames();
            Frame();
        } while (m_Layer->FramesPending() || m_Layer->m_OutputOutOfDate);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // An edit of one field of cycle `cycle`, as a key over its cell makes it, and the frame that shows it.
    double Edit(int cycle)
    {
        const auto start = Clock::now();
        const int field = Schema::kFieldsPerCycle * cycle + 3;
        m_Layer->m_ActiveCycle = cycle;
        m_Layer->ApplyEdit("bench edit", cycle, [&](Project::DocumentEditor& editor) {
            Project::SetAction(editor, field, (Project::ActionCode(m_Layer->m_Project, field).value_or(0) + 1) % 8);
        });
        m_Rig.RunFrame(m_Layer);
        return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    }

    // Ctrl+Z, or Ctrl+Shift+Z: the frame of the key.
    double Key(bool redo)
    {
        m_Rig.SetModifiers(true, redo);
        m_Rig.Press({Key::Z});
        const double ms = Frame();
        m_Rig.SetModifiers(false);
        return ms;
    }

    ExampleLayer& Layer() { return *m_Layer; }

private:
    TestRig::HeadlessRig m_Rig;
    std::shared_ptr<ExampleLayer> m_Layer;
};

// kSteps edits of cycles spread over the clip, then kSteps undos and kSteps redos; every iteration the
// whole round, and then again on other cycles. Reported: the median frame of an edit, an undo and a
// redo, the median time until the output is current after each, the heap and resident set after the
// first round against those of the project as it was opened, and what the second round adds.
void BM_UndoRedoThreeHours(benchmark::State& state)
{
    Session session;
    if (!session.Loaded())
        return state.SkipWithError("the script or the IVTC filter did not load");
    std::vector<double> edit, editCurrent, undo, undoCurrent, redo, redoCurrent;
    const Memory before = MemoryNow();
    const size_t picturesBefore = session.Layer().m_Fetch.pictures.Bytes();
    Memory after{};
    Memory again{};
    size_t picturesAfter = 0;
    size_t picturesAgain = 0;
    const auto round = [&](int firstCycle) {
        for (int step = 0; step < kSteps; ++step) {
            edit.push_back(session.Edit(firstCycle + step * 1500));
            // R makes the output current, as after an edit in use.
            session.Layer().RebuildOutput();
            editCurrent.push_back(session.Settle());
        }
        for (int step = 0; step < kSteps; ++step) {
            undo.push_back(session.Key(false));
            undoCurrent.push_back(session.Settle());
        }
        for (int step = 0; step < kSteps; ++step) {
            redo.push_back(session.Key(true));
            redoCurrent.push_back(session.Settle());
        }
    };
    for (auto _ : state) {
        round(0);
        after = MemoryNow();
        picturesAfter = session.Layer().m_Fetch.pictures.Bytes();
        // The same round once more, on other cycles: with the picture cache and the pools at their
        // size, what stays on the heap is the history's own 60 steps.
        round(750);
        again = MemoryNow();
        picturesAgain = session.Layer().m_Fetch.pictures.Bytes();
    }
    state.counters["edit_frame_ms"] = Median(edit);
    state.counters["undo_frame_ms"] = Median(undo);
    state.counters["redo_frame_ms"] = Median(redo);
    state.counters["undo_current_ms"] = Median(undoCurrent);
    state.counters["redo_current_ms"] = Median(redoCurrent);
    state.counters["rebuild_current_ms"] = Median(editCurrent);
    state.counters["heap_in_use_growth_MB"] = after.heapInUseMB - before.heapInUseMB;
    state.counters["heap_taken_growth_MB"] = after.heapTakenMB - before.heapTakenMB;
    state.counters["resident_growth_MB"] = after.residentMB - before.residentMB;
    state.counters["resident_MB"] = after.residentMB;
    state.counters["second_round_heap_beyond_pictures_growth_MB"] =
        again.heapInUseMB - after.heapInUseMB - (static_cast<double>(picturesAgain) - static_cast<double>(picturesAfter)) / (1 << 20);
    state.counters["second_round_resident_growth_MB"] = again.residentMB - after.residentMB;
    // The pictures of the cycles visited stay in their cache, within its budget: not growth of the
    // heap's own.
    const double picturesGrowthMB =
        static_cast<double>(picturesAfter - picturesBefore) / (1 << 20);
    state.counters["picture_cache_growth_MB"] = picturesGrowthMB;
    state.counters["heap_beyond_pictures_growth_MB"] = after.heapInUseMB - before.heapInUseMB - picturesGrowthMB;
}

BENCHMARK(BM_UndoRedoThreeHours)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

BENCHMARK_MAIN();
