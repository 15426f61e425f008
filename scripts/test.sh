#!/usr/bin/env bash
# Installs what is needed, builds the release and the sanitizer flavours, runs every test in both,
# then a short smoke of every fuzz target (RUNNER_FUZZ_SMOKE=0 leaves it out). Prints the time of
# each stage as it ends and all of them at the end.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
jobs="${RUNNER_JOBS:-$(nproc)}"
export SDL_VIDEODRIVER=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"

times=()
stage() {
  local name="$1" start=$SECONDS
  shift
  echo "== $name"
  "$@"
  local took=$(( SECONDS - start ))
  times+=("$(printf '%-16s %4d s' "$name" "$took")")
  echo "== $name: ${took} s"
}

stage install "$root/scripts/install-deps.sh"
# The benchmarks are no part of the tests: CI builds without them (scripts/build.sh builds them
# for developers).
export RUNNER_BENCH=OFF
for flavour in release asan; do
  stage "build $flavour" "$root/scripts/build.sh" "$flavour"
  stage "tests $flavour" ctest --test-dir "$root/build/$flavour" --output-on-failure -j "$jobs" --timeout 600
done
if [[ "${RUNNER_FUZZ_SMOKE:-1}" != 0 ]]; then
  stage "fuzz smoke" "$root/scripts/fuzz.sh" --smoke
fi
echo "== stage times"
printf '%s\n' "${times[@]}"
echo "total            $(printf '%4d' "$SECONDS") s"
