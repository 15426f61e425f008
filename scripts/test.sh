#!/usr/bin/env bash
# Installs what is needed, builds the release and the sanitizer flavours, runs every test in both,
# then a short smoke of every fuzz target (RUNNER_FUZZ_SMOKE=0 leaves it out). Prints the time of
# each stage as it ends and all of them at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RUNNER_JOBS:-$(nproc)}"
# Tests spend much of their time waiting (child games, servers, the virtual X server, frame
# pacing): the suites of a release run took five times as many seconds as CPU seconds. Two per core
# keep the cores busy.
test_jobs="${RUNNER_TEST_JOBS:-$(( jobs * 2 ))}"
export SDL_VIDEODRIVER=offscreen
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
for flavour in release asan; do
  stage "build $flavour" "$root/scripts/build.sh" "$flavour"
  stage "tests $flavour" ctest --test-dir "$root/build/$flavour" --output-on-failure -j "$test_jobs" --timeout 600
done
if [[ "${RUNNER_FUZZ_SMOKE:-1}" != 0 ]]; then
  stage "fuzz smoke" "$root/scripts/fuzz.sh" --smoke
fi
echo "== stage times"
printf '%s\n' "${times[@]}"
echo "total            $(printf '%4d' "$SECONDS") s"
