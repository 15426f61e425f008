#!/usr/bin/env bash
# Configures and builds one flavour of the project: "release" (optimised, with debug info)
# or "asan" (clang, AddressSanitizer + UndefinedBehaviorSanitizer, plain malloc: the tests and the
# libFuzzer targets of tests/fuzz; "fuzz" names the same build). Further arguments name the targets
# to build (default: all of them). The release flavour builds the benchmarks too unless RUNNER_BENCH=OFF
# (the CI's builds); a bench_* target named on the command line is built either way.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
flavour="${1:-release}"
bench="${RUNNER_BENCH:-ON}"
for t in "${@:2}"; do [[ "$t" == bench_* ]] && bench=ON; done
case "$flavour" in
  # Line tables only by default (RUNNER_DEBUG_INFO=-g for full debug information): a faster build.
  release) dir="$root/build/release"
           opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O2 ${RUNNER_DEBUG_INFO:--g1} -DNDEBUG"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O2 ${RUNNER_DEBUG_INFO:--g1} -DNDEBUG" "-DRUNNER_BENCH=$bench") ;;
  # The sanitizer flavour doubles as the fuzz flavour: clang, ASan and UBSan everywhere, with the
  # fuzzer's coverage hooks in every library, so that the tests and the libFuzzer targets come out
  # of one build. -O1 keeps the sanitized tests and the fuzzers quick at little compile cost.
  asan|fuzz)
           dir="$root/build/asan"
           export CC="${SANITIZE_CC:-clang}" CXX="${SANITIZE_CXX:-clang++}"
           opts=(-DCMAKE_BUILD_TYPE=RelWithDebInfo "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O1 -g1"
                 "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O1 -g1" -DRUNNER_SANITIZE=ON -DRUNNER_FUZZ=ON -DRUNNER_BENCH=OFF) ;;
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
