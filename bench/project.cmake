# Saving and opening a 650,000-field project: time and peak heap by phase, next to the text size; and
# the heap the undo history keeps for a T over 100,000 fields and for 10,000 single-key edits.
# Run: cmake --build build --target project_bench && build/bench/project_bench
add_executable(project_bench ${CMAKE_CURRENT_LIST_DIR}/ProjectBench.cpp)
target_link_libraries(project_bench PRIVATE fieldloom_project benchmark::benchmark fieldloom_warnings)
