#!/usr/bin/env bash
# Builds the thread cases with ThreadSanitizer (in build/tsan: the program tests_threads, which
# links only the runtime, platform, script-library and data libraries beside the audio engine's
# own files) and runs them: the null device's and a manual device's mixing beside a main thread
# that makes, plays, changes and deletes sources and buffers, SDL's output and capture callbacks,
# the capture ring, and display texts made on two threads at once. The release build's ctest runs
# this script as "threads_tsan". A gtest filter may be given as argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/tsan"
flags="-fsanitize=thread -fno-omit-frame-pointer -O1 -g1"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread -DRUNNER_TSAN_THREADS=ON -DRUNNER_TEST_PCH=OFF \
      -DRUNNER_PLAIN_MALLOC=ON -DRUNNER_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${RUNNER_JOBS:-$(nproc)}" --target tests_threads
SDL_VIDEODRIVER=offscreen TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$dir/tests_threads" --gtest_filter="${1:-AlcOutput.*:AlcCapture.*:AlcRingBuffer.*:AlcDevice.*:ValueTextTest.*-ValueTextTest.DeeplyNested*}"
