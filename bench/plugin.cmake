# The IVTC filter plugin on the project's core, loaded by path like any plugin.
# Run: cmake --build build --target ivtc_bench && build/bench/ivtc_bench
add_executable(ivtc_bench ${CMAKE_CURRENT_LIST_DIR}/IvtcBench.cpp)
target_link_libraries(ivtc_bench PRIVATE fieldloom_minicore fieldloom_project fieldloom_vsabi benchmark::benchmark
  fieldloom_warnings)
target_compile_definitions(ivtc_bench PRIVATE FIELDLOOM_IVTC_PLUGIN_PATH="$<TARGET_FILE:fieldloom_ivtc>")
add_dependencies(ivtc_bench fieldloom_ivtc)
