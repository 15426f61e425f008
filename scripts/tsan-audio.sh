#!/usr/bin/env bash
# The audio engine's thread cases under ThreadSanitizer: scripts/tsan-threads.sh with the audio
# filter. A gtest filter may be given as argument.
set -euo pipefail
exec "$(cd "$(dirname "$0")" && pwd)/tsan-threads.sh" "${1:-AlcOutput.*:AlcCapture.*:AlcRingBuffer.*}"
