#!/usr/bin/env bash
# Builds the thread cases with ThreadSanitizer (in build/tsan: the program tests_threads, which
# links the libraries up to the extension layer) and runs every thread the runner starts beside a
# main thread that drives it as the runner does: the audio device's mixing (null, manual and SDL
# output and capture, the capture ring), the Ogg streaming workers and sync threads while the
# device mixes on its own thread, the audio group loader, the collector's "GC Thread", the HTTP
# workers against a loopback server with the request list pumped, an extension's threads posting
# events through the routines handed to it, and display texts made on two threads at once. The
# memory manager keeps its pools: the collector's thread frees through its thread caches, as in
# the runner. The release build's ctest runs this script as "threads_tsan". A gtest filter may be
# given as argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/tsan"
# Unoptimised: the cases are short, and the build (every library up to the extension layer) is
# half the compile time of the optimised one.
flags="-fsanitize=thread -fno-omit-frame-pointer -O0 -g1"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DRUNNER_TSAN_THREADS=ON -DRUNNER_TEST_PCH=OFF \
      -DRUNNER_PLAIN_MALLOC=OFF -DRUNNER_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${RUNNER_JOBS:-$(nproc)}" --target tests_threads
suites=(AlcOutput AlcCapture AlcRingBuffer AlcDevice OggStreaming OggSyncGroups AudioGroupTest Collector
        HttpClient AsyncPump HttpBuiltins ExtensionThreads ValueTextTest)
filter="$(printf '%s.*:' "${suites[@]}")"
filter="${filter%:}-ValueTextTest.DeeplyNested*"
SDL_VIDEODRIVER=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$dir/tests_threads" --gtest_filter="${1:-$filter}"
