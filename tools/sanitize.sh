#!/usr/bin/env bash
# The sanitizer builds, each in a build folder of its own beside build/, and their tests:
# - build-sanitize/: AddressSanitizer and UndefinedBehaviorSanitizer (leaks included, except in the
#   tests of the real window, see tests/CMakeLists.txt), built with clang, every test, and the fuzz
#   targets (tools/fuzz.sh runs those);
# - build-tsan/: ThreadSanitizer, built with g++, the tests of the core and of the video pipeline (the
#   asynchronous frame requests among them), the code that runs on more than one thread.
# With no arguments every build is made and tested; "configure <folder> <sanitizers> <c compiler>
# <c++ compiler> [CMake options]" only configures one (tools/fuzz.sh uses it).
#
#   tools/sanitize.sh
set -euo pipefail
cd "$(dirname "$0")/.."

configure() {
  local folder=$1 sanitizers=$2 cc=$3 cxx=$4
  shift 4
  cmake -S . -B "$folder" -G Ninja -DCMAKE_C_COMPILER="$cc" -DCMAKE_CXX_COMPILER="$cxx" \
    -DFIELDLOOM_SANITIZE="$sanitizers" -DFIELDLOOM_BUILD_BENCHMARKS=OFF "$@" >/dev/null
}

address_and_undefined() {
  configure build-sanitize address,undefined clang clang++ -DFIELDLOOM_BUILD_FUZZERS=ON
  cmake --build build-sanitize
  UBSAN_OPTIONS=print_stacktrace=1 ctest --test-dir build-sanitize --output-on-failure -j 4
}

thread() {
  configure build-tsan thread gcc g++
  cmake --build build-tsan --target minicore_tests video_tests video_pipeline_tests
  # The video file source decodes with FFmpeg, whose own threads the thread sanitizer cannot follow
  # (the library is not built with it); its tests run in the other builds.
  export TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1"
  build-tsan/tests/minicore/minicore_tests --gtest_filter='-SourceTest.*'
  build-tsan/tests/video/video_tests
  build-tsan/tests/video/pipeline/video_pipeline_tests
}

if [ "${1:-}" = configure ]; then
  shift
  configure "$@"
  exit 0
fi

echo "sanitize: ASan + UBSan, every test"
address_and_undefined
echo "sanitize: TSan, the core and the video pipeline"
thread
