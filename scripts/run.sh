#!/usr/bin/env bash
# Installs what is needed, builds both runners and the game's data files (data.win beside them,
# which the runner plays by default, and data-bytecode.win for runner-bytecode) and runs the
# runner: in a window under a display, headless otherwise (a headless run ends after the playing
# room's creation code).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release runner runner-bytecode
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running headless (no window; the run ends after the playing room's creation code)."
  export SDL_VIDEODRIVER=offscreen
  args=(-headless "${args[@]}")
fi
exec "$root/build/release/runner" "${args[@]}"
