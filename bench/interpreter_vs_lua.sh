#!/usr/bin/env bash
# interpreter_vs_lua.sh - runs the interpreter benchmark and the same algorithms in Lua 5.4 and in
# LuaJIT with its compiler off (-joff), and prints the time ratios (ours / theirs) per program;
# below 1 means the interpreter is faster. Both sides are timed in CPU time, median of five runs.
# Then the memory of a live instance with four variables beside a Lua table of four fields.
# Usage: bench/interpreter_vs_lua.sh [path to bench_interpreter]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench_interpreter}"
lua="${LUA:-lua5.4}"
luajit="${LUAJIT:-luajit}"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# The Lua twins of bench/interpreter_programs.h: the same algorithms, the same sizes.
cat > "$work/fib.lua" <<'LUA'
local function fib(n) if n < 2 then return n end return fib(n - 1) + fib(n - 2) end
return function() return fib(27) end
LUA
cat > "$work/loop.lua" <<'LUA'
return function() local s, i = 0, 0 while i < 10000000 do s = s + i; i = i + 1 end return s end
LUA
cat > "$work/concat.lua" <<'LUA'
return function() local s, i = "", 0 while i < 20000 do s = s .. "ab"; i = i + 1 end return s end
LUA
# Lua fills in index order (its array part grows that way); ours fills from the top index down.
cat > "$work/array.lua" <<'LUA'
return function()
  local a, i = {}, 0
  while i < 1000000 do a[i] = i; i = i + 1 end
  local s = 0
  i = 0
  while i < 1000000 do s = s + a[i]; i = i + 1 end
  return s
end
LUA
cat > "$work/arith.lua" <<'LUA'
return function()
  local x, i = 0.5, 0
  while i < 3000000 do
    local k = i * 3 + 1
    if k % 7 < 3 then x = x * 1.000001 + k / 1000.0 else x = x - 0.25 end
    i = i + 1
  end
  return x
end
LUA
# One game-logic step over 10,000 objects of four fields: x += speed; if x > 1000 then x = 0;
# hp = clamp(hp - 0.01) with clamp a function answering max(v, 0).
cat > "$work/step.lua" <<'LUA'
local objs = {}
for i = 1, 10000 do objs[i] = {x = 0, y = 0, hp = 100, speed = 1.5} end
local function clamp(v) if v < 0 then return 0 end return v end
local function step(o)
  o.x = o.x + o.speed
  if o.x > 1000 then o.x = 0 end
  o.hp = clamp(o.hp - 0.01)
end
return function() for i = 1, #objs do step(objs[i]) end end
LUA
# The median of five runs in CPU time (os.clock), in milliseconds; a warm-up run first.
cat > "$work/time.lua" <<'LUA'
local f = dofile(arg[1])
f()
local times = {}
for i = 1, 5 do
  local t = os.clock()
  f()
  times[i] = os.clock() - t
end
table.sort(times)
print(string.format("%.3f", times[3] * 1000))
LUA
# Bytes per live table of four fields, over 100,000 of them.
cat > "$work/memory.lua" <<'LUA'
collectgarbage("collect")
collectgarbage("stop")
local before = collectgarbage("count")
local objs = {}
for i = 1, 100000 do objs[i] = {x = 0, y = 0, hp = 100, speed = 1.5} end
local after = collectgarbage("count")
print(string.format("%.0f", (after - before) * 1024 / 100000))
LUA

json="$work/ours.json"
# Each program of ours runs just before its Lua twins, so that a load that changes during the
# script meets both sides alike.
ours_run() {
  "$bench" --benchmark_filter="^$1\$" --benchmark_repetitions=5 \
    --benchmark_report_aggregates_only=true --benchmark_format=json >"$json" 2>/dev/null
}

ours_ms() {  # the median CPU time of a benchmark, in milliseconds
  python3 - "$json" "$1" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
b = [b for b in data["benchmarks"] if b["run_name"] == sys.argv[2] and b.get("aggregate_name") == "median"][0]
print("%.3f" % (b["cpu_time"] * unit[b["time_unit"]]))
PY
}

ratio() { python3 -c "print('%.2f' % ($1 / $2))"; }

printf "%-22s %10s %10s %10s %10s %12s\n" program ours_ms lua_ms ours/lua joff_ms ours/joff
for pair in "BM_Fib27:fib" "BM_Loop10M:loop" "BM_Arith3M:arith" "BM_ArrayFillSum1M:array" "BM_Concat20k:concat" \
            "BM_GameStep10k:step"; do
  name="${pair%%:*}"
  script="${pair##*:}"
  ours_run "$name"
  ours="$(ours_ms "$name")"
  lua_ms="$("$lua" "$work/time.lua" "$work/$script.lua")"
  if command -v "$luajit" >/dev/null; then
    joff_ms="$("$luajit" -joff "$work/time.lua" "$work/$script.lua")"
    joff_ratio="$(ratio "$ours" "$joff_ms")"
  else
    joff_ms="-"
    joff_ratio="-"
  fi
  printf "%-22s %10s %10s %10s %10s %12s\n" "$name" "$ours" "$lua_ms" "$(ratio "$ours" "$lua_ms")" "$joff_ms" "$joff_ratio"
done

# Memory in a process of its own: pages freed by the programs above would be reused and hide it.
ours_bytes="$("$bench" --benchmark_filter='^BM_InstanceMemory' --benchmark_format=json 2>/dev/null |
  python3 -c "import json, sys; print('%.0f' % json.load(sys.stdin)['benchmarks'][0]['bytes_per_instance'])")"
lua_bytes="$("$lua" "$work/memory.lua")"
printf "\n%-40s %10s %10s %10s\n" "memory per live instance, 4 variables" ours_B lua_B ours/lua
printf "%-40s %10s %10s %10s\n" "" "$ours_bytes" "$lua_bytes" "$(ratio "$ours_bytes" "$lua_bytes")"
