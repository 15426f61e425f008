#!/usr/bin/env bash
# Builds the libFuzzer targets of tests/fuzz (in the sanitizer build, build/asan: clang, ASan, UBSan
# and the fuzzer's coverage hooks) and runs them.
#   scripts/fuzz.sh TARGET [SECONDS]   one target (csv, data_file, ...) for SECONDS (default 60)
#   scripts/fuzz.sh --smoke [RUNS]     every target (CI), as many at once as there are jobs: the
#                                      reproducers of past finds, then RUNS inputs (default 10000,
#                                      at most 4 s) mutated from the seeds with a fixed random seed,
#                                      so that a run gives the same verdict on the same code; a
#                                      target's output is shown when it fails
# Each target keeps its corpus in build/asan/fuzz/corpus/TARGET (seeded by the target's own writers
# when empty) and writes crashing inputs into build/asan/fuzz/artifacts/TARGET/. A crashing input
# worth keeping goes into tests/fuzz/repro/TARGET/ with the fix, and every run of the target (smoke or
# long) replays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/asan"
work="$dir/fuzz"
jobs="${RUNNER_JOBS:-$(nproc)}"
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

[[ $# -ge 1 ]] || { echo "usage: $0 TARGET [SECONDS] | --smoke [RUNS]" >&2; exit 2; }

targets() {
  for f in "$root"/tests/fuzz/*_fuzz.cpp; do
    basename "$f" _fuzz.cpp
  done
}

# The flags a target needs beyond the common ones. instance_ops reads its input as operations of
# three bytes: its inputs may be as long as its longest list at once (-max_len), not grown a few
# bytes at a time (-len_control=0), under which its runs kept to a handful of operations.
target_flags() {
  case "$1" in
    instance_ops) echo "-max_len=300 -len_control=0" ;;
  esac
}

# Runs one target for the given seconds from its corpus and its reproducers (new inputs go into
# the corpus); its output goes to a log beside its corpus.
run() {
  local target="$1" seconds="$2" repro="$root/tests/fuzz/repro/$1"
  mkdir -p "$work/corpus/$target" "$work/artifacts/$target"
  local dirs=("$work/corpus/$target")
  [[ -d "$repro" ]] && dirs+=("$repro")
  "$dir/fuzz_$target" $(target_flags "$target") -max_total_time="$seconds" -print_final_stats=1 -rss_limit_mb=2048 \
    -artifact_prefix="$work/artifacts/$target/" "${dirs[@]}"
}

# One smoke run from a fresh corpus of the seeds plus the target's reproducers: a line with the
# target and its run count, or the whole log when it fails.
smoke_one() {
  local target="$1" runs="$2" log="$work/logs/$1.log" start=$SECONDS
  local corpus="$work/smoke/$target" repro="$root/tests/fuzz/repro/$target"
  rm -rf "$corpus"
  mkdir -p "$corpus" "$work/artifacts/$target"
  local dirs=("$corpus")
  [[ -d "$repro" ]] && dirs+=("$repro")
  if "$dir/fuzz_$target" $(target_flags "$target") -seed=1 -runs="$runs" -max_total_time=4 -print_final_stats=1 -rss_limit_mb=2048 \
       -artifact_prefix="$work/artifacts/$target/" "${dirs[@]}" >"$log" 2>&1; then
    echo "fuzz $target: $(grep -m1 -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$') runs in $(( SECONDS - start ))s"
  else
    echo "fuzz $target: FAILED"
    cat "$log"
    return 1
  fi
}

if [[ "$1" == "--smoke" ]]; then
  mapfile -t all < <(targets)
  runs="${2:-10000}"
  "$root/scripts/build.sh" fuzz "${all[@]/#/fuzz_}"
  mkdir -p "$work/logs"
  export -f smoke_one target_flags
  export dir work root
  printf '%s\n' "${all[@]}" | xargs -P "$jobs" -I{} bash -c 'smoke_one "$1" "$2"' _ {} "$runs"
else
  target="$1"
  [[ -f "$root/tests/fuzz/${target}_fuzz.cpp" ]] || { echo "no fuzz target: $target (have: $(targets | tr '\n' ' '))" >&2; exit 2; }
  "$root/scripts/build.sh" fuzz "fuzz_$target"
  echo "== fuzz: $target for ${2:-60}s"
  run "$target" "${2:-60}"
fi
