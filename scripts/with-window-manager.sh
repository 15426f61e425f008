#!/usr/bin/env bash
# Runs a command on the current X display with a window manager (openbox) beside it, as a desktop
# has: fullscreen and window-size requests are carried out by the window manager. Used by the tests
# of the windowed graphics paths under xvfb-run.
set -euo pipefail
start_window_manager() {
  openbox --sm-disable >/dev/null 2>&1 &
  wm=$!
}
window_manager_up() { xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q "window id"; }
start_window_manager
trap 'kill "$wm" 2>/dev/null || true' EXIT
# Wait until the window manager has announced itself on the root window (at most 60 seconds: a
# loaded machine starts it slowly, and the tests' size requests need it running). One that ended
# without announcing itself (it could not reach the display yet) is started again.
for _ in $(seq 600); do
  window_manager_up && break
  kill -0 "$wm" 2>/dev/null || start_window_manager
  sleep 0.1
done
window_manager_up || echo "with-window-manager.sh: no window manager came up on $DISPLAY; running without one" >&2
"$@"
