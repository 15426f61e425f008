#!/usr/bin/env bash
# Configures and builds one flavour of the project: "release" (optimised, with debug info)
# or "asan" (AddressSanitizer + UndefinedBehaviorSanitizer, plain malloc). Further arguments name
# the targets to build (default: all of them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"
case "$flavour" in
  release) dir="$root/build/release"; opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo) ;;
  asan)    dir="$root/build/asan";    opts=(-DCMAKE_BUILD_TYPE=Debug -DRUNNER_SANITIZE=ON -DRUNNER_BENCH=OFF) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
jobs="${RUNNER_JOBS:-$(nproc)}"
cmake -S "$root" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
targets=()
for t in "${@:2}"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
