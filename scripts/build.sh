#!/usr/bin/env bash
# Configures and builds one flavour of the project: "release" (optimised, with debug info)
# or "asan" (clang with AddressSanitizer + UndefinedBehaviorSanitizer, plain malloc, and the
# libFuzzer targets of tests/fuzz, which share its libraries). Further arguments name the targets
# to build (default: all of them).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"
case "$flavour" in
  # Line tables only by default (RUNNER_DEBUG_INFO=-g for full debug information): a faster build.
  release) dir="$root/build/release"
           opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 ${RUNNER_DEBUG_INFO:--g1} -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 ${RUNNER_DEBUG_INFO:--g1} -DNDEBUG") ;;
  asan)    dir="$root/build/asan"
           export CC="${FUZZ_CC:-clang}" CXX="${FUZZ_CXX:-clang++}"
           # -O1 keeps the sanitized tests fast; line tables are enough for the sanitizers' reports.
           opts=(-DCMAKE_BUILD_TYPE=Debug "-DCMAKE_CXX_FLAGS_DEBUG=-O1 -g1" "-DCMAKE_C_FLAGS_DEBUG=-O1 -g1"
                 -DRUNNER_SANITIZE=ON -DRUNNER_FUZZ=ON -DRUNNER_BENCH=OFF) ;;
  *) echo "unknown build flavour: $flavour" >&2; exit 2 ;;
esac
jobs="${RUNNER_JOBS:-$(nproc)}"
# A build folder configured with another compiler starts afresh (CMake keeps the first one).
if [[ -f "$dir/CMakeCache.txt" ]]; then
  want="$(command -v "${CXX:-c++}" || true)"
  have="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")"
  [[ -n "$want" && "$(readlink -f "$want")" != "$(readlink -f "$have")" ]] && rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
cmake -S "$root" -B "$dir" -G Ninja "${opts[@]}" >/dev/null
targets=()
for t in "${@:2}"; do targets+=(--target "$t"); done
cmake --build "$dir" -j "$jobs" "${targets[@]}"
