#!/usr/bin/env bash
# The core's tests and the video pipeline's tests (the asynchronous frame requests among them) under the
# thread sanitizer, then under the address and undefined-behaviour sanitizers (leaks included), each in
# a build tree of its own: build-tsan/ and build-asan/ beside build/.
# Run from anywhere: tools/sanitizer-tests.sh
set -euo pipefail
cd "$(dirname "$0")/.."

run() {
  local tree=$1 flags=$2
  cmake -S . -B "$tree" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DFIELDLOOM_BUILD_BENCHMARKS=OFF \
    -DCMAKE_C_FLAGS="$flags" -DCMAKE_CXX_FLAGS="$flags" -DCMAKE_EXE_LINKER_FLAGS="$flags" \
    -DCMAKE_SHARED_LINKER_FLAGS="$flags" -DCMAKE_MODULE_LINKER_FLAGS="$flags"
  cmake --build "$tree" --target minicore_tests video_tests
  # The video file source decodes with FFmpeg, whose own threads the thread sanitizer cannot follow
  # (the library is not built with it); its tests run in the ordinary build.
  "$tree/tests/minicore/minicore_tests" --gtest_filter='-SourceTest.*'
  "$tree/tests/video/video_tests"
}

TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1" run build-tsan "-fsanitize=thread"
ASAN_OPTIONS="detect_leaks=1" UBSAN_OPTIONS="halt_on_error=1 print_stacktrace=1" \
  run build-asan "-fsanitize=address,undefined -fno-sanitize-recover=undefined -fno-omit-frame-pointer"
