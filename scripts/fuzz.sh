#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (clang, ASan, UBSan) into build/fuzz and runs them.
#   scripts/fuzz.sh TARGET [SECONDS]   one target (csv, data_file, ...) for SECONDS (default 60)
#   scripts/fuzz.sh --smoke [SECONDS]  every target in turn (CI): SECONDS each, fewer when there
#                                      are many, so the whole smoke stays near five minutes
# Each target keeps its corpus in build/fuzz/corpus/TARGET (seeded by the target's own writers
# when empty) and writes crashing inputs into build/fuzz/artifacts/TARGET/.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/fuzz"
jobs="${RUNNER_JOBS:-$(nproc)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

[[ $# -ge 1 ]] || { echo "usage: $0 TARGET|--smoke [SECONDS]" >&2; exit 2; }

targets() {
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do
    basename "$f" _fuzz.cpp
  done
}

configure() {
  CC="${FUZZ_CC:-clang}" CXX="${FUZZ_CXX:-clang++}" cmake -S "$root" -B "$dir" -G Ninja \
    -DCMAKE_BUILD_TYPE=RelWithDebInfo -DRUNNER_FUZZ=ON -DRUNNER_TESTS=OFF -DRUNNER_BENCH=OFF >/dev/null
}

run() {
  local target="$1" seconds="$2"
  mkdir -p "$dir/corpus/$target" "$dir/artifacts/$target"
  echo "== fuzz: $target for ${seconds}s"
  "$dir/fuzz_$target" -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -artifact_prefix="$dir/artifacts/$target/" "$dir/corpus/$target"
}

configure
if [[ "$1" == "--smoke" ]]; then
  mapfile -t all < <(targets)
  seconds="${2:-20}"
  budget=300
  (( ${#all[@]} * seconds > budget )) && seconds=$(( budget / ${#all[@]} ))
  (( seconds < 5 )) && seconds=5
  cmake --build "$dir" -j "$jobs" --target "${all[@]/#/fuzz_}"
  for t in "${all[@]}"; do run "$t" "$seconds"; done
else
  target="$1"
  [[ -f "$root/tests/fuzz/${target}_fuzz.cpp" ]] || { echo "no fuzz target: $target (have: $(targets | tr '\n' ' '))" >&2; exit 2; }
  cmake --build "$dir" -j "$jobs" --target "fuzz_$target"
  run "$target" "${2:-60}"
fi
