#!/usr/bin/env bash
# Fails when a lower layer includes a higher one. Layers point only down: a lower folder that needs
# a higher one's service owns a small interface the higher one installs at start-up.
# Usage: check_layers.sh [--count]   (--count prints the number of upward includes and exits 0)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"

# The folders of src/, lowest first. The game (game/) sits on top of all of them.
layers="platform runtime data datafile scriptlib gfx draw world physics audio input net ext room app"

cd "$root"
grep -rn --include='*.h' --include='*.cpp' --include='*.inc' -E '^[[:space:]]*#[[:space:]]*include[[:space:]]*"' src |
awk -v layers="$layers" -v count_only="${1:-}" '
  BEGIN { n = split(layers, order, " "); for (i = 1; i <= n; i++) rank[order[i]] = i; upward = 0 }
  {
    file = $0; sub(/:.*/, "", file)
    line = $0; sub(/^[^:]*:/, "", line); sub(/:.*/, "", line)
    target = $0; sub(/^[^"]*"/, "", target); sub(/".*/, "", target)
    split(file, f, "/"); from = f[2]
    if (!(from in rank)) {
      if (!(from in told)) print file ": folder \"" from "\" has no place in the layer order" > "/dev/stderr"
      told[from] = 1; upward++; next
    }
    if (index(target, "/") == 0) next
    split(target, t, "/"); to = t[1]
    if (!(to in rank)) next
    if (rank[to] > rank[from]) {
      if (count_only != "--count") print file ":" line ": " from " includes " target " (higher layer " to ")"
      upward++
    }
  }
  END {
    if (count_only == "--count") { print upward; exit 0 }
    if (upward > 0) { print upward " upward include(s); layers, lowest first: " layers > "/dev/stderr"; exit 1 }
    print "layers hold: no upward includes"
  }'
