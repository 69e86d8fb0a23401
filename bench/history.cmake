# Undo and redo on a 650,000-field project in a headless workspace, against an edit: the frame of the
# key, the time until the output is current, and what 20 undos and redos leave on the heap.
# Run: cmake --build build --target history_bench_run
fieldloom_workspace_bench(history_bench ${CMAKE_CURRENT_LIST_DIR}/HistoryBench.cpp
  "Undo and redo on a three-hour project, on the project's own core")
