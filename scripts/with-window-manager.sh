#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) beside it, as a desktop
# has: fullscreen and window-size requests are carried out by the window manager. Used by the tests
# of the windowed graphics paths under xvfb-run.
set -euo pipefail
openbox --sm-disable >/dev/null 2>&1 &
wm=$!
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Wait until the window manager has announced itself on the root window (at most 30 seconds: a
# loaded machine starts it slowly, and the tests' size requests need it running).
for _ in $(seq 300); do
  xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id" && break
  sleep 0.1
done
"$@"
