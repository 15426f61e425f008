#!/usr/bin/env bash
# Installs what is needed, builds the runner and the game's data file (data.win beside it, which the
# runner plays by default) and runs it: in a window under a display, headless otherwise (a headless
# run ends after the playing room's creation code).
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
