#!/usr/bin/env bash
# interpreter_vs_lua.sh - runs the interpreter benchmark and the same algorithms in Lua 5.4, and
# prints the time ratio (ours / Lua) per program; below 1 means the interpreter is faster.
# Usage: bench/interpreter_vs_lua.sh [path to bench_interpreter]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench_interpreter}"
lua="${LUA:-lua5.4}"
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
# Best of five runs, in milliseconds.
cat > "$work/time.lua" <<'LUA'
local f = dofile(arg[1])
local best = math.huge
for _ = 1, 5 do
  local t = os.clock()
  f()
  best = math.min(best, os.clock() - t)
end
print(string.format("%.3f", best * 1000))
LUA

json="$work/ours.json"
"$bench" --benchmark_repetitions=5 --benchmark_report_aggregates_only=true --benchmark_format=json >"$json" 2>/dev/null

ours_ms() {  # the minimum CPU time of a benchmark, in milliseconds
  python3 - "$json" "$1" <<'PY'
import json, sys
data = json.load(open(sys.argv[1]))
times = [b["cpu_time"] for b in data["benchmarks"] if b["run_name"] == sys.argv[2] and b.get("aggregate_name") in ("mean", "min", None)]
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
b = [b for b in data["benchmarks"] if b["run_name"] == sys.argv[2]][0]
print("%.3f" % (min(times) * unit[b["time_unit"]]))
PY
}

printf "%-22s %12s %12s %8s\n" program ours_ms lua_ms ratio
for pair in "BM_Fib27:fib" "BM_Loop10M:loop" "BM_Concat20k:concat" "BM_ArrayFillSum1M:array" "BM_Arith3M:arith"; do
  name="${pair%%:*}"
  script="${pair##*:}"
  ours="$(ours_ms "$name")"
  theirs="$("$lua" "$work/time.lua" "$work/$script.lua")"
  ratio="$(python3 -c "print('%.2f' % ($ours / $theirs))")"
  printf "%-22s %12s %12s %8s\n" "$name" "$ours" "$theirs" "$ratio"
done
