# The video pipeline: one refresh of the slot images on the project's core, and the display
# conversion against a plain memory copy. Run: cmake --build build --target video_bench && build/bench/video_bench
add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/VideoBench.cpp)
target_link_libraries(video_bench PRIVATE fieldloom_workspace fieldloom_minicore benchmark::benchmark fieldloom_warnings)
