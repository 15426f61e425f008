#!/usr/bin/env bash
# Writes cmake/startup_order.ld: the functions a headless run of a one-room game executes in the
# runner-bytecode program, laid side by side at the front of the runner programs' code. A start-up
# otherwise touches code all over the program (each subsystem's set-up lies beside its routines),
# and every page it touches brings its neighbours in with it: the whole program's code became
# resident. Names the list misses (new or renamed functions) only stand where they would have
# stood; run this again after a change to what start-up runs.
# Needs valgrind (scripts/install-deps.sh --bench) and a release build of runner-bytecode and
# bench_startup (its one-room game is the one measured):
#   RUNNER_BENCH=ON ./scripts/build.sh release runner-bytecode bench_startup
#   scripts/startup_order.sh [build folder, default build/release]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
build="${1:-$root/build/release}"
runner="$(realpath "$build/runner-bytecode")"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The bench writes its games and keeps them when asked; one run of each row is enough.
kept="$(BENCH_STARTUP_KEEP=1 TMPDIR="$work" "$build/bench_startup" 1 "$runner" | sed -n 's/^games kept in //p')"
game="$kept/one_room.win"
[[ -f "$game" ]] || { echo "the bench wrote no game" >&2; exit 1; }

# No display and no video driver: the run the bench measures.
DISPLAY= WAYLAND_DISPLAY= SDL_VIDEODRIVER= valgrind -q --tool=callgrind --demangle=no \
  --callgrind-out-file="$work/calls.out" "$runner" -game "$game" -headless >/dev/null

python3 - "$work/calls.out" "$runner" "$root/cmake/startup_order.ld" <<'EOF'
import re, sys

calls, program, out = sys.argv[1], sys.argv[2], sys.argv[3]
# Names are given once, at a function's first mention (a call may mention it first); every
# function that ran has a block of its own costs under its object's line (ob=), which places it.
objects, texts, names, seen = {}, {}, [], set()
current_object = None
for line in open(calls):
    m = re.match(r'^(ob|cob|fn|cfn)=\((\d+)\)(?: (.*))?$', line.rstrip('\n'))
    if not m:
        continue
    key, ident, text = m.groups()
    if key in ('ob', 'cob'):
        if text:
            objects[ident] = text
        if key == 'ob':
            current_object = objects.get(ident)
        continue
    if text:
        texts[ident] = re.sub(r"'\d+$", '', text)
    name = texts.get(ident)
    # Static constructors and main already lie together in .text.startup.
    # valgrind names no object for code outside a section called .text: the laid-out start-up code
    # of a program built with an earlier list.
    if (key != 'fn' or current_object not in (program, '???') or not name or name in seen
            or not re.fullmatch(r'[A-Za-z_][A-Za-z0-9_.$]*', name) or name == 'main'
            or name.startswith('_GLOBAL__sub_I')):
        continue
    seen.add(name)
    names.append(name)

# Every one of them is run at start, so their order among themselves matters little: sorted, the
# list changes only where the code does.
names.sort()
with open(out, 'w') as f:
    f.write('/* startup_order.ld - written by scripts/startup_order.sh (do not edit): the code a start-up\n'
             '   runs, in one place at the front of the program. */\n'
             'SECTIONS\n{\n  .text.startup_order :\n  {\n')
    for name in names:
        # A function's cold part, run here, lies in the unlikely section named after the function.
        section = '.text.unlikely.' + name[:-5] if name.endswith('.cold') else '.text.' + name
        # A complete-object constructor or destructor (C1, D1) is an alias of the base-object one
        # (C2, D2), whose section holds the code.
        base = re.sub(r'([CD])1(?=[EI])', r'\g<1>2', section)
        f.write('    *(%s)\n' % (section if base == section else section + ' ' + base))
    f.write('  }\n}\nINSERT BEFORE .text;\n')
print('%d functions written to %s' % (len(names), out))
EOF
