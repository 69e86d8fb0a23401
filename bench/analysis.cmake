# The UI thread's frame time while the analysis pass runs (a headless workspace on a 1080p clip of the
# project's core; target: every frame at most 20 ms), and the analysis of a two-hour clip's measures.
# Run: cmake --build build --target analysis_bench_run
add_executable(analysis_bench ${CMAKE_CURRENT_LIST_DIR}/AnalysisBench.cpp)
target_link_libraries(analysis_bench PRIVATE fieldloom_test_rig fieldloom_workspace fieldloom_analysis benchmark::benchmark
  fieldloom_warnings)
target_include_directories(analysis_bench PRIVATE ${PROJECT_SOURCE_DIR})
target_compile_definitions(analysis_bench PRIVATE FIELDLOOM_IVTC_PLUGIN="$<TARGET_FILE:fieldloom_ivtc>")
add_dependencies(analysis_bench fieldloom_ivtc fieldloom_vsscript)
add_custom_target(analysis_bench_run
  COMMAND ${FIELDLOOM_ON_PROJECT_CORE} $<TARGET_FILE:analysis_bench>
  DEPENDS analysis_bench
  USES_TERMINAL
  COMMENT "The UI's frame time while the analysis pass runs, on the project's own core")
