#!/usr/bin/env bash
# Everything CI checks (.ci/run; the README's test command): the normal build and its tests, then the
# sanitizer builds and their tests (tools/sanitize.sh), then each fuzz target for 60 seconds
# (tools/fuzz.sh).
set -euo pipefail
cd "$(dirname "$0")/.."

cmake -S . -B build -G Ninja && cmake --build build && ctest --test-dir build --output-on-failure -j 4
tools/sanitize.sh
tools/fuzz.sh 60
