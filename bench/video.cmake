# The video pipeline: one refresh of the slot images on the project's core (whole, the core's share,
# the tool's share) and the display conversion against a plain memory copy.
# Run: cmake --build build --target video_bench && build/bench/video_bench
add_executable(video_bench ${CMAKE_CURRENT_LIST_DIR}/VideoBench.cpp)
target_link_libraries(video_bench PRIVATE fieldloom_workspace fieldloom_minicore benchmark::benchmark fieldloom_warnings)
target_compile_definitions(video_bench PRIVATE FIELDLOOM_IVTC_PLUGIN="$<TARGET_FILE:fieldloom_ivtc>")
add_dependencies(video_bench fieldloom_ivtc)
