#!/usr/bin/env bash
# Installs what is needed, builds the release and the sanitizer flavours, runs every test in both
# and a short smoke of every fuzz target (RUNNER_FUZZ_SMOKE=0 leaves it out). Work that mostly
# waits runs beside work that computes: the release tests beside the sanitizer build, the sanitizer
# tests beside the fuzz smoke. Prints the time of each stage as it ends and all of them at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RUNNER_JOBS:-$(nproc)}"
# Tests spend much of their time waiting (child games, servers, the virtual X server, frame
# pacing): the suites of a release run took five times as many seconds as CPU seconds. Two per core
# keep the cores busy.
test_jobs="${RUNNER_TEST_JOBS:-$(( jobs * 2 ))}"
export SDL_VIDEODRIVER=offscreen
# The sanitizer build's interpreter needs more than the usual 8 MB of stack to reach its nesting
# limit, and a runner of that build started with less starts itself again with more: a tenth of a
# second on each of the thousands of runs the tests make. Started with it, nothing starts twice.
ulimit -S -s 131072 2>/dev/null || true
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

# CPU seconds (user + system) of every finished child so far, from the shell's own `times`, into
# $children_cpu (a function, not $(...): a subshell would count only its own children).
children_cpu=0
count_children_cpu() {
  local file
  file="$(mktemp)"
  times >"$file"
  children_cpu="$(awk 'NR == 2 { s = 0
    for (i = 1; i <= NF; i++) { m = $i; sub(/m.*/, "", m); x = $i; sub(/^[0-9]+m/, "", x); sub(/s$/, "", x); s += m * 60 + x }
    printf "%d", s }' "$file")"
  rm -f "$file"
}

times=()
stage() {
  local name="$1" start=$SECONDS cpu_start
  count_children_cpu
  cpu_start=$children_cpu
  shift
  echo "== $name"
  "$@"
  count_children_cpu
  local took=$(( SECONDS - start )) cpu=$(( children_cpu - cpu_start ))
  times+=("$(printf '%-16s %4d s  (CPU %5d s)' "$name" "$took" "$cpu")")
  echo "== $name: ${took} s (CPU ${cpu} s)"
}

stage install "$root/scripts/install-deps.sh"
# The benchmarks are no part of the tests: CI builds without them (scripts/build.sh builds them
# for developers).
export RUNNER_BENCH=OFF
run_tests() {
  ctest --test-dir "$root/build/$1" --output-on-failure -j "$test_jobs" --timeout 600
}

# The release tests spend a third of their time waiting (child games, servers, frame pacing):
# the sanitizer build runs beside them and fills those gaps. Their output is shown when both end.
release_tests_beside_asan_build() {
  local log="$root/build/release-tests.log" tests_status=0 build_status=0
  run_tests release >"$log" 2>&1 &
  local tests_pid=$!
  "$root/scripts/build.sh" asan || build_status=$?
  wait "$tests_pid" || tests_status=$?
  echo "== release tests (run beside the sanitizer build)"
  cat "$log"
  [[ $tests_status == 0 ]] || { echo "release tests failed" >&2; return "$tests_status"; }
  return "$build_status"
}

stage "build release" "$root/scripts/build.sh" release
stage "tests release + build asan" release_tests_beside_asan_build

# The fuzz smoke, on the same sanitizer build, likewise fills the gaps of the sanitizer tests.
asan_tests_beside_fuzz_smoke() {
  local log="$root/build/fuzz-smoke.log" fuzz_status=0 tests_status=0
  "$root/scripts/fuzz.sh" --smoke >"$log" 2>&1 &
  local fuzz_pid=$!
  run_tests asan || tests_status=$?
  wait "$fuzz_pid" || fuzz_status=$?
  echo "== fuzz smoke (run beside the sanitizer tests)"
  cat "$log"
  [[ $fuzz_status == 0 ]] || { echo "fuzz smoke failed" >&2; return "$fuzz_status"; }
  return "$tests_status"
}

if [[ "${RUNNER_FUZZ_SMOKE:-1}" != 0 ]]; then
  stage "tests asan + fuzz smoke" asan_tests_beside_fuzz_smoke
else
  stage "tests asan" run_tests asan
fi
echo "== stage times"
printf '%s\n' "${times[@]}"
echo "total            $(printf '%4d' "$SECONDS") s"
