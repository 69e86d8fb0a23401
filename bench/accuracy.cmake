# The accuracy of cadence analysis on a corpus of telecined clips with exact ground truth (not a timed
# test): cmake --build build --target cadence_accuracy
# Other seeds or settings: -DFIELDLOOM_ACCURACY_ARGS="--seed 3 4 --segments 40 --jobs 6" at configure
# time, or run bench/accuracy/cadence_accuracy.py with the arguments below.
# script_frames dumps a script's frames on the project's core (the label clip through the IVTC filter).
add_executable(script_frames ${CMAKE_CURRENT_LIST_DIR}/accuracy/ScriptFrames.cpp)
target_link_libraries(script_frames PRIVATE fieldloom_video fieldloom_minicore fieldloom_warnings)
target_include_directories(script_frames PRIVATE ${PROJECT_SOURCE_DIR})

find_package(Python3 REQUIRED COMPONENTS Interpreter)
# The generator needs numpy, which comes with Debian's python3-numpy for Debian's own Python.
find_program(FIELDLOOM_NUMPY_PYTHON python3 PATHS /usr/bin NO_DEFAULT_PATH)
if(NOT FIELDLOOM_NUMPY_PYTHON)
  set(FIELDLOOM_NUMPY_PYTHON ${Python3_EXECUTABLE})
endif()
set(FIELDLOOM_ACCURACY_ARGS "" CACHE STRING "Further arguments of the cadence_accuracy target (seeds, segments, kinds, encodings, jobs)")
separate_arguments(accuracy_args UNIX_COMMAND "${FIELDLOOM_ACCURACY_ARGS}")
set(accuracy_tools
  --analyse $<TARGET_FILE:fieldloom-analyse> --frames $<TARGET_FILE:script_frames>
  --core-dir $<TARGET_FILE_DIR:fieldloom_vsscript> --plugin-dir $<TARGET_FILE_DIR:fieldloom_ivtc>)
add_custom_target(cadence_accuracy
  COMMAND ${FIELDLOOM_NUMPY_PYTHON} -B ${CMAKE_CURRENT_LIST_DIR}/accuracy/cadence_accuracy.py ${accuracy_tools}
    --work ${CMAKE_CURRENT_BINARY_DIR}/accuracy --json ${CMAKE_CURRENT_BINARY_DIR}/accuracy/figures.json ${accuracy_args}
  DEPENDS fieldloom-analyse script_frames fieldloom_vsscript fieldloom_ivtc
  USES_TERMINAL
  COMMENT "Measuring the accuracy of cadence analysis")

# A quick check that the corpus, its label clips and the scoring work end to end (no accuracy aims).
add_test(NAME accuracy_corpus_smoke
  COMMAND ${FIELDLOOM_NUMPY_PYTHON} -B ${CMAKE_CURRENT_LIST_DIR}/accuracy/smoke_test.py ${accuracy_tools}
    --work ${CMAKE_CURRENT_BINARY_DIR}/accuracy-smoke)
