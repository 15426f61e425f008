#!/usr/bin/env bash
# Builds the thread cases with ThreadSanitizer (in build/tsan, with clang: the program tests_threads,
# from the sources it links of the libraries up to the extension layer) and runs every thread the
# runner starts beside a main thread that drives it as the runner does: the audio device's mixing
# (null, manual and SDL output and capture, the capture ring), the Ogg streaming workers and sync
# threads while the device mixes on its own thread, the audio group loader, the collector's "GC
# Thread", the HTTP workers against a loopback server with the request list pumped, an extension's
# threads posting events through the routines handed to it, and display texts made on two threads
# at once. The memory manager keeps its pools: the collector's thread frees through its thread
# caches, as in the runner. The release build's ctest runs this script as "threads_tsan". A gtest
# filter may be given as argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/tsan"
# Unoptimised: the cases are short. clang compiles this flavour in half the time gcc takes.
flags="-fsanitize=thread -fno-omit-frame-pointer -O0 -g1"
export CC="${TSAN_CC:-clang}" CXX="${TSAN_CXX:-clang++}"
# A build folder configured with another compiler starts afresh (CMake keeps the first one).
if [[ -f "$dir/CMakeCache.txt" ]]; then
  have="$(sed -n 's/^CMAKE_CXX_COMPILER:[A-Z]*=//p' "$dir/CMakeCache.txt")"
  [[ "$(readlink -f "$(command -v "$CXX")")" != "$(readlink -f "$have")" ]] && rm -rf "$dir/CMakeCache.txt" "$dir/CMakeFiles"
fi
# Builds tests_threads; ALL=ON compiles every source of its libraries, OFF only those it links
# (CMakeLists.txt, cmake/tsan_unused_sources.txt).
build() {
  cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
        "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
        -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DRUNNER_TSAN_THREADS=ON "-DRUNNER_TSAN_ALL_SOURCES=$1" \
        -DRUNNER_TEST_PCH=OFF -DRUNNER_PLAIN_MALLOC=OFF -DRUNNER_BENCH=OFF >/dev/null || return
  cmake --build "$dir" -j "${RUNNER_JOBS:-$(nproc)}" --target tests_threads 2>&1 | tee "$dir/build.log"
  return "${PIPESTATUS[0]}"
}
mkdir -p "$dir"
if ! build OFF; then
  # Only the program's own link can fail for a source left out; anything else is a plain failure.
  grep -q '^FAILED: tests_threads *$' "$dir/build.log" || exit 1
  echo "tests_threads needs a source cmake/tsan_unused_sources.txt leaves out: building with every" \
       "source (run scripts/tsan-sources.sh to write the list again)" >&2
  build ON
fi
suites=(AlcOutput AlcCapture AlcRingBuffer AlcDevice OggStreaming OggSyncGroups AudioGroupTest Collector
        HttpClient AsyncPump HttpBuiltins ExtensionThreads ValueTextTest)
filter="$(printf '%s.*:' "${suites[@]}")"
filter="${filter%:}-ValueTextTest.DeeplyNested*"
SDL_VIDEODRIVER=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$dir/tests_threads" --gtest_filter="${1:-$filter}"
