#!/usr/bin/env bash
# Installs what is needed, builds both runners and the game's data files (data.win beside them,
# which the runner plays by default, and data-bytecode.win for runner-bytecode), then plays
# (scripts/play.sh): any data file named by -game, on the runner that plays it.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
"$root/scripts/install-deps.sh"
"$root/scripts/build.sh" release runner runner-bytecode
exec "$root/scripts/play.sh" "$@"
