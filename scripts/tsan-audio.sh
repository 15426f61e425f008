#!/usr/bin/env bash
# Builds the audio tests with ThreadSanitizer (in build/tsan) and runs the cases where device
# threads meet the main thread: the null device's and a manual device's mixing beside a main
# thread that makes, plays, changes and deletes sources and buffers, SDL's output and capture
# callbacks, and the capture ring. Not part of the CI test command: the instrumented build of every
# library below the audio one takes several minutes. A gtest filter may be given as argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/tsan"
flags="-fsanitize=thread -fno-omit-frame-pointer -O1 -g1"
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=$flags" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=$flags" \
      -DCMAKE_EXE_LINKER_FLAGS=-fsanitize=thread \
      -DRUNNER_PLAIN_MALLOC=ON -DRUNNER_BENCH=OFF >/dev/null
cmake --build "$dir" -j "${RUNNER_JOBS:-$(nproc)}" --target tests_audio
TSAN_OPTIONS="halt_on_error=1 second_deadlock_stack=1 ${TSAN_OPTIONS:-}" \
  "$dir/tests_audio" --gtest_filter="${1:-AlcOutput.*:AlcCapture.*:AlcRingBuffer.*}"
