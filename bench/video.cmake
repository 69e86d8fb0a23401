# Stepping through a film against the core it runs on: the core's serial and parallel time for one
# cycle, a Right press onto a prefetched and onto a cold cycle, holding Right, the tool's share of a
# refresh, and the display conversion against a plain memory copy. The program is not linked with a
# core: it takes whatever VSScript library the loader finds (README.md, "Benchmarks").
# Run on the project's core: cmake --build build --target video_bench_minicore (video_bench_window
# for the same in a real window, where pictures are packed into textures)
add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/VideoBench.cpp)
target_link_libraries(video_bench PRIVATE fieldloom_whole_workspace benchmark::benchmark fieldloom_warnings)
target_compile_definitions(video_bench PRIVATE FIELDLOOM_IVTC_PLUGIN="$<TARGET_FILE:fieldloom_ivtc>")
add_dependencies(video_bench fieldloom_ivtc fieldloom_vsscript)
add_custom_target(video_bench_minicore
  COMMAND ${FIELDLOOM_ON_PROJECT_CORE} $<TARGET_FILE:video_bench>
  DEPENDS video_bench
  USES_TERMINAL
  COMMENT "Stepping benchmarks on the project's own core")
add_custom_target(video_bench_window
  COMMAND ${FIELDLOOM_ON_PROJECT_CORE} FIELDLOOM_BENCH_WINDOW=1
    VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
    xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:video_bench>
  DEPENDS video_bench
  USES_TERMINAL
  COMMENT "Stepping benchmarks on the project's own core, in a real window (Xvfb, lavapipe)")

# The CI-size run on the project's core: every stepping benchmark at 720 × 480 for a moment, so that a
# change that breaks them (a cycle that is never shown is reported as an error) fails the tests. It
# checks that they run, not how fast.
add_test(NAME video_bench_runs
  COMMAND ${FIELDLOOM_ON_PROJECT_CORE} $<TARGET_FILE:video_bench>
    --benchmark_filter=/720/ --benchmark_min_time=0.01)
set_tests_properties(video_bench_runs PROPERTIES FAIL_REGULAR_EXPRESSION "ERROR OCCURRED" TIMEOUT 120)
