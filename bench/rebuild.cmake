# The UI thread's time for the paths that used to make an IVTC filter on it (the review view, the field
# order, the output combing's and the alternatives' clips) on a 650,000-field project, beside what it
# did before, at 320 × 240 and 1080p. Run: cmake --build build --target rebuild_bench_run
fieldloom_workspace_bench(rebuild_bench ${CMAKE_CURRENT_LIST_DIR}/RebuildBench.cpp
  "The UI thread's share of the rebuild paths on a three-hour project, on the project's own core")
