# The shell's texture uploads against a plain memory copy, in a real window (Xvfb, lavapipe); run twice,
# the second time with arriving frames copied from staging memory as on a discrete GPU.
# Run: cmake --build build --target upload_bench_run
add_executable(upload_bench ${CMAKE_CURRENT_LIST_DIR}/UploadBench.cpp)
target_link_libraries(upload_bench PRIVATE fieldloom_shell benchmark::benchmark fieldloom_warnings)
add_custom_target(upload_bench_run
  COMMAND ${CMAKE_COMMAND} -E env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json
    xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:upload_bench>
  COMMAND ${CMAKE_COMMAND} -E env VK_ICD_FILENAMES=/usr/share/vulkan/icd.d/lvp_icd.x86_64.json FIELDLOOM_STAGED_UPLOADS=1
    xvfb-run -a -s "-screen 0 1280x720x24" $<TARGET_FILE:upload_bench> --benchmark_filter=Staged
  DEPENDS upload_bench
  USES_TERMINAL)
