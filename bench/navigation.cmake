# The timeline of a 650,000-field project: one UI frame of the strip at whole-clip zoom (target: at
# most 1 ms of CPU), and what the per-cycle states cost to build and to keep up to date.
# Run: cmake --build build --target navigation_bench && build/bench/navigation_bench
add_executable(navigation_bench ${CMAKE_CURRENT_LIST_DIR}/NavigationBench.cpp)
target_link_libraries(navigation_bench PRIVATE fieldloom_whole_workspace fieldloom_navigation benchmark::benchmark
                      fieldloom_warnings)
