# The UI thread's frame time while the analysis pass runs (a headless workspace on a 1080p clip of the
# project's core; target: every frame at most 20 ms), a key's round trip without a pass and during one, side by side, and
# the analysis of a two-hour clip's measures, and after a rebuild of such a project, the output's combs.
# Run: cmake --build build --target analysis_bench_run
fieldloom_workspace_bench(analysis_bench ${CMAKE_CURRENT_LIST_DIR}/AnalysisBench.cpp
  "The UI's frame time while the analysis pass runs, on the project's own core")
