#!/usr/bin/env bash
# Installs what is needed, builds the runner and runs it (headless when there is no display).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release runner
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  export SDL_VIDEODRIVER=offscreen
  args=(-headless "${args[@]}")
fi
exec "$root/build/release/runner" "${args[@]}"
