#!/usr/bin/env bash
# Plays with the runners already built (build/release, or the folder RUNNER_BUILD_DIR names),
# without installing or building: the runner that plays the data file named by -game (the game's
# own data.win by default), in a window under a display, headless otherwise (a headless run ends
# after the playing room's creation code). scripts/run.sh builds first, then comes here.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="${RUNNER_BUILD_DIR:-$root/build/release}"

# The file the last -game names ("" for none); the values of the runner's other options are
# passed over, so that a file named "-game" after -output is not taken for the option.
game_named() {
  local args=("$@") i=0 game=""
  while [ "$i" -lt "${#args[@]}" ]; do
    case "${args[$i]}" in
      -game) game="${args[$((i + 1))]:-}"; i=$((i + 2)) ;;
      -exit|-dir|-jxdebugpath|-record|-playback|-output|-debugoutput|-sleepmargin) i=$((i + 2)) ;;
      -profiledump) i=$((i + 3)) ;;
      *) i=$((i + 1)) ;;
    esac
  done
  printf '%s' "$game"
}

# Whether a data file holds the game's code as bytecode: a CODE chunk listing at least one entry.
# The compiled runner plays its own game's data file, which has none; runner-bytecode plays the
# rest. Anything that is not a readable FORM file goes to the compiled runner, which says why. A
# data file has a few dozen chunks: the walk gives up after a hundred.
holds_bytecode() {
  local file="$1" size pos=8 tag length count chunks=0
  [ -f "$file" ] && [ -r "$file" ] || return 1
  [ "$(head -c 4 -- "$file")" = FORM ] || return 1
  size=$(stat -L -c %s -- "$file")
  while [ $((pos + 8)) -le "$size" ] && [ "$chunks" -lt 100 ]; do
    chunks=$((chunks + 1))
    read -r tag length < <(od -An -tu4 -j "$pos" -N 8 -- "$file")
    if [ "$tag" = 1162104643 ]; then  # "CODE", little-endian
      [ "$length" -ge 4 ] || return 1
      count=$(od -An -tu4 -j $((pos + 8)) -N 4 -- "$file" | tr -d ' ')
      [ "$count" -gt 0 ]
      return
    fi
    pos=$((pos + 8 + length))
  done
  return 1
}

runner=runner
game="$(game_named "$@")"
if [ -n "$game" ] && holds_bytecode "$game"; then runner=runner-bytecode; fi
if [ ! -e "$bin/$runner" ]; then
  echo "Nothing is built to play: $bin/$runner does not exist. ./scripts/run.sh builds it, then plays." >&2
  exit 1
fi
args=("$@")
if [ -z "${DISPLAY:-}" ] && [ -z "${WAYLAND_DISPLAY:-}" ]; then
  echo "No display found: running headless (no window; the run ends after the playing room's creation code)."
  export SDL_VIDEODRIVER=offscreen
  args=(-headless "${args[@]}")
fi
exec "$bin/$runner" "${args[@]}"
