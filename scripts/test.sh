#!/usr/bin/env bash
# Installs what is needed, builds the release and the sanitizer flavours, runs every test in both,
# then a short smoke of every fuzz target (RUNNER_FUZZ_SMOKE=0 leaves it out).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
jobs="${RUNNER_JOBS:-$(nproc)}"
export SDL_VIDEODRIVER=offscreen
export ASAN_OPTIONS="${ASAN_OPTIONS:-detect_leaks=1:abort_on_error=1}"
export UBSAN_OPTIONS="${UBSAN_OPTIONS:-print_stacktrace=1:halt_on_error=1}"
for flavour in release asan; do
  echo "== build: $flavour"
  "$root/scripts/build.sh" "$flavour"
  echo "== tests: $flavour"
  ctest --test-dir "$root/build/$flavour" --output-on-failure -j "$jobs" --timeout 600
done
if [[ "${RUNNER_FUZZ_SMOKE:-1}" != 0 ]]; then
  echo "== fuzz smoke"
  "$root/scripts/fuzz.sh" --smoke 20
fi
