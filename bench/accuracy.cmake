# The accuracy of cadence analysis, measured on telecined clips that ffmpeg makes (not a timed test):
#   cmake --build build --target cadence_accuracy
# script_frames dumps a script's frames on the project's core for the comparison.
add_executable(script_frames ${CMAKE_CURRENT_LIST_DIR}/accuracy/ScriptFrames.cpp)
target_link_libraries(script_frames PRIVATE fieldloom_video fieldloom_minicore fieldloom_warnings)
target_include_directories(script_frames PRIVATE ${PROJECT_SOURCE_DIR})

find_package(Python3 REQUIRED COMPONENTS Interpreter)
add_custom_target(cadence_accuracy
  COMMAND ${Python3_EXECUTABLE} ${CMAKE_CURRENT_LIST_DIR}/accuracy/cadence_accuracy.py
    --analyse $<TARGET_FILE:fieldloom-analyse> --frames $<TARGET_FILE:script_frames>
    --core-dir $<TARGET_FILE_DIR:fieldloom_vsscript> --plugin-dir $<TARGET_FILE_DIR:fieldloom_ivtc>
    --work ${CMAKE_CURRENT_BINARY_DIR}/accuracy
  DEPENDS fieldloom-analyse script_frames fieldloom_vsscript fieldloom_ivtc
  USES_TERMINAL
  COMMENT "Measuring the accuracy of cadence analysis")
