#!/usr/bin/env bash
# gc_vs_lua.sh - the collector's frame loop (bench_gc_frame) against the same loop in Lua 5.4
# (incremental and generational modes) and LuaJIT, at 10k, 100k and 1M live objects. Every figure
# is CPU time: a frame is the CPU time of every thread over it on both sides (ours: main thread and
# "GC Thread", each read on its own clock; Lua: os.clock). Each figure is the median of REPS runs
# (default 3); the spread of the p99 over the runs (lowest-highest) is printed beside it. Prints
# milliseconds and the ratio of our frame p50 and p99 to each engine's; below 1 means ours is faster.
# Usage: bench/gc_vs_lua.sh [path to bench_gc_frame]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench_gc_frame}"
reps="${REPS:-3}"
lua="${LUA:-lua5.4}"
luajit="${LUAJIT:-luajit}"
script="$root/bench/gc_frame.lua"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# One run of ours, then the same sizes, warm-up and frame counts as the C++ program in each Lua
# engine, REPS times over: a change in the machine's load falls on both sides alike.
for r in $(seq 1 "$reps"); do
  "$bench" --benchmark_format=json >"$work/ours.$r.json" 2>/dev/null
  for size in "10000 60 600" "100000 60 600" "1000000 20 200"; do
    # shellcheck disable=SC2086
    "$lua" "$script" $size incremental >>"$work/lua_inc.txt"
    # shellcheck disable=SC2086
    "$lua" "$script" $size generational >>"$work/lua_gen.txt"
    if command -v "$luajit" >/dev/null; then
      # shellcheck disable=SC2086
      "$luajit" "$script" $size >>"$work/luajit.txt"
    fi
  done
done

python3 - "$work" "$reps" <<'PY'
import glob, json, statistics, sys
work, reps = sys.argv[1], int(sys.argv[2])
ours = {}
for path in glob.glob(work + "/ours.*.json"):
    for b in json.load(open(path))["benchmarks"]:
        live = int(b["run_name"].split("live:")[1].split("/")[0])
        ours.setdefault(live, []).append(b)
def med(rows, key):
    return statistics.median(r[key] for r in rows)
def engine(name):
    rows = {}
    try:
        for line in open(f"{work}/{name}.txt"):
            live, p50, p99, mx = line.split()
            rows.setdefault(int(live), []).append((float(p50), float(p99), float(mx)))
    except FileNotFoundError:
        pass
    return {k: (statistics.median(v[0] for v in r), statistics.median(v[1] for v in r),
                min(v[1] for v in r), max(v[1] for v in r)) for k, r in rows.items()}
engines = [("lua5.4 inc", engine("lua_inc")), ("lua5.4 gen", engine("lua_gen")), ("luajit", engine("luajit"))]
print(f"{'live':>8} {'frame p50':>10} {'frame p99':>10} {'main p99':>9} {'wall p99':>9} {'gc p50':>8} {'gc p99':>8} {'young p50':>10} {'thread/fr':>10} {'full':>8}  gens(0/1/2/3)")
for live in sorted(ours):
    r = ours[live]
    gens = "/".join(str(int(med(r, f"gen{g}"))) for g in range(4))
    print(f"{live:>8} {med(r,'frame_p50_ms'):>10.3f} {med(r,'frame_p99_ms'):>10.3f} {med(r,'main_p99_ms'):>9.3f} {med(r,'wall_p99_ms'):>9.3f} {med(r,'gc_p50_ms'):>8.3f} "
          f"{med(r,'gc_p99_ms'):>8.3f} {med(r,'young_p50_ms'):>10.3f} {med(r,'thread_ms_per_frame'):>10.3f} {med(r,'full_ms'):>8.1f}  {gens}")
print()
print(f"{'live':>8} {'engine':>11} {'p50':>8} {'p99':>8} {'p99 spread':>13} {'ours p50/p99':>14} {'ours spread':>13} {'ratio p50':>10} {'ratio p99':>10}")
for live in sorted(ours):
    r = ours[live]
    o50, o99 = med(r, "frame_p50_ms"), med(r, "frame_p99_ms")
    olo, ohi = min(b["frame_p99_ms"] for b in r), max(b["frame_p99_ms"] for b in r)
    for name, rows in engines:
        if live not in rows:
            continue
        p50, p99, lo, hi = rows[live]
        print(f"{live:>8} {name:>11} {p50:>8.3f} {p99:>8.3f} {lo:>6.2f}-{hi:<6.2f} {o50:>6.2f}/{o99:<7.2f} {olo:>6.2f}-{ohi:<6.2f} {o50/p50:>10.2f} {o99/p99:>10.2f}")
PY
