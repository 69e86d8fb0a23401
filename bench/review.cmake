# The review view at 1080p on a core: playing (frames shown per second beside the output's own rate and
# the core's parallel throughput for the same frames, measured in the same benchmark; the resident
# growth over the play beside the picture cache's budget) and a step onto a prefetched frame. Not linked
# with a core: run on the project's core with cmake --build build --target review_bench_run.
fieldloom_workspace_bench(review_bench ${CMAKE_CURRENT_LIST_DIR}/ReviewBench.cpp
  "Review benchmarks on the project's own core")

# The CI-size run on the project's core: each review benchmark at 720 × 480 for a moment, so that a
# change that breaks them fails the tests. It checks that they run, not how fast.
add_test(NAME review_bench_runs
  COMMAND ${FIELDLOOM_ON_PROJECT_CORE} $<TARGET_FILE:review_bench>
    --benchmark_filter=/720/ --benchmark_min_time=0.05)
set_tests_properties(review_bench_runs PROPERTIES FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" TIMEOUT 120)
