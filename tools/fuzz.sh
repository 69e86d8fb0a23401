#!/usr/bin/env bash
# Runs each libFuzzer target (fuzz/) for a bounded time in the sanitizer build (ASan + UBSan, clang),
# building it first when needed. The seed corpus is made by the tests: the project, planner and video tests
# are run with FIELDLOOM_FUZZ_SEEDS set, which saves the inputs they use. What a run finds is kept in
# build-sanitize/fuzz/corpus/<target>, so a later run starts from it; an input that fails is written
# to build-sanitize/fuzz/crashes/ and the script fails.
#
#   tools/fuzz.sh [seconds per target, default 60] [target ...]   (targets: ProjectFile IvtcPlan Journal ScriptName MetricsCache)
set -euo pipefail
cd "$(dirname "$0")/.."

seconds=${1:-60}
shift || true
targets=("$@")
if [ ${#targets[@]} -eq 0 ]; then
  targets=(ProjectFile IvtcPlan Journal ScriptName MetricsCache)
fi
build=build-sanitize

tools/sanitize.sh configure "$build" address,undefined clang clang++ -DFIELDLOOM_BUILD_FUZZERS=ON
cmake --build "$build" --target project_tests plugin_plan_tests video_tests $(printf 'fuzz_%s ' "${targets[@]}")

seeds="$build/fuzz/seeds"
rm -rf "$seeds"
FIELDLOOM_FUZZ_SEEDS="$PWD/$seeds" "$build/tests/project/project_tests" >/dev/null
FIELDLOOM_FUZZ_SEEDS="$PWD/$seeds" "$build/tests/plugin/plugin_plan_tests" >/dev/null
FIELDLOOM_FUZZ_SEEDS="$PWD/$seeds" "$build/tests/video/video_tests" >/dev/null

mkdir -p "$build/fuzz/crashes"
for target in "${targets[@]}"; do
  corpus="$build/fuzz/corpus/$target"
  mkdir -p "$corpus" "$seeds/$target"
  echo "fuzz: $target for ${seconds}s"
  # Inputs up to 16 KiB (a compressed one can still expand to megabytes of text); an input that
  # takes longer than 30 s counts as a hang.
  "$build/fuzz/fuzz_$target" "$corpus" "$seeds/$target" -max_total_time="$seconds" -max_len=16384 \
    -timeout=30 -print_final_stats=1 -artifact_prefix="$build/fuzz/crashes/$target-" 2>&1 |
    grep -v -e '^#' -e '^"' -e '^###### '   # progress lines and the suggested dictionary
done
