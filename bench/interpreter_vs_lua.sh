#!/usr/bin/env bash
# interpreter_vs_lua.sh - runs the interpreter benchmark and the same algorithms in Lua 5.4 and in
# LuaJIT with its compiler off (-joff), and prints the time ratios (ours / theirs) for every program
# in every idiom of real bytecode (typed reads and constants, generic push.v reads, the game
# builder's all-value idiom); below 1 means the interpreter is faster. Both sides are timed in CPU
# time on one core (taskset), in rounds that run every program of ours just before its Lua twins,
# so that a load that changes meanwhile meets both alike; the medians of the rounds are compared.
# Then the memory of a live instance with four variables beside a Lua table of four fields, and
# bench_interpreter_forms (beside bench_interpreter, or FORMS=path): the marginal cost of every
# instruction form of the opcode table and whole programs in a plain compiler's forms, each beside
# Lua 5.4 in the same process, the same rounds on the same core; it fails when an answer differs.
# Usage: bench/interpreter_vs_lua.sh [path to bench_interpreter]   (ROUNDS=5 CPU=<core> to change)
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench_interpreter}"
lua="${LUA:-lua5.4}"
luajit="${LUAJIT:-luajit}"
rounds="${ROUNDS:-5}"
cpu="${CPU:-$(( $(nproc) - 1 ))}"
pin=(taskset -c "$cpu")
command -v taskset >/dev/null || pin=()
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
# A table with two fields and its two methods as fields of its own (the way a constructor's
# methods are members of each object it makes).
cat > "$work/methods.lua" <<'LUA'
local function move(self, dx, dy) self.x = self.x + dx; self.y = self.y + dy end
local function sum(self) return self.x + self.y end
return function()
  local p = {x = 0, y = 0, move = move, sum = sum}
  local s, i = 0, 0
  while i < 300000 do p:move(1, 2); s = s + p:sum(); i = i + 1 end
  return s
end
LUA
# The same methods with a local each (the new coordinate, the answer) before it is stored.
cat > "$work/methods_local.lua" <<'LUA'
local function move(self, dx, dy) local t = self.x + dx; self.x = t; t = self.y + dy; self.y = t end
local function sum(self) local r = self.x + self.y; return r end
return function()
  local p = {x = 0, y = 0, move = move, sum = sum}
  local s, i = 0, 0
  while i < 300000 do p:move(1, 2); s = s + p:sum(); i = i + 1 end
  return s
end
LUA
cat > "$work/loop_local.lua" <<'LUA'
return function() local s, i, n = 0, 0, 10000000 while i < n do s = s + i; i = i + 1 end return s end
LUA
# The median of three runs in CPU time (os.clock), in milliseconds; a warm-up run first.
cat > "$work/time.lua" <<'LUA'
local f = dofile(arg[1])
f()
local times = {}
for i = 1, 3 do
  local t = os.clock()
  f()
  times[i] = os.clock() - t
end
table.sort(times)
print(string.format("%.3f", times[2] * 1000))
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


# One benchmark of ours: its CPU time per run in milliseconds (the mean of the iterations of about
# a quarter of a second), or "failed" when it reported an error (a wrong result among them).
ours_ms() {
  "${pin[@]}" "$bench" --benchmark_filter="^$1\$" --benchmark_min_time=0.25 --benchmark_format=json 2>/dev/null |
    python3 -c '
import json, sys
unit = {"ns": 1e-6, "us": 1e-3, "ms": 1.0, "s": 1e3}
b = json.load(sys.stdin)["benchmarks"][0]
print("failed" if b.get("error_occurred") else "%.3f" % (b["cpu_time"] * unit[b["time_unit"]]))'
}

programs=(Fib27:fib Loop10M:loop LoopLocalBound10M:loop_local Arith3M:arith ArrayFillSum1M:array Concat20k:concat
          GameStep10k:step Methods300k:methods MethodsLocals300k:methods_local)
idioms=(Typed Generic Game)
declare -A samples
for ((round = 0; round < rounds; round++)); do
  for pair in "${programs[@]}"; do
    name="${pair%%:*}"
    script="${pair##*:}"
    for idiom in "${idioms[@]}"; do samples["$name/$idiom"]+="$(ours_ms "BM_${name}_$idiom") "; done
    samples["$name/lua"]+="$("${pin[@]}" "$lua" "$work/time.lua" "$work/$script.lua") "
    if command -v "$luajit" >/dev/null; then
      samples["$name/joff"]+="$("${pin[@]}" "$luajit" -joff "$work/time.lua" "$work/$script.lua") "
    fi
  done
done

# The median of a list of samples ("failed" when one failed), and a ratio of two medians; in awk,
# which starts at once on a loaded machine.
median() {
  echo "$1" | tr ' ' '\n' | grep -v '^$' | sort -g |
    awk '/failed/ { failed = 1 } { v[NR] = $1 } END { if (failed) print "failed"; else if (NR == 0) print "-";
         else if (NR % 2) printf "%.3f\n", v[(NR + 1) / 2]; else printf "%.3f\n", (v[NR / 2] + v[NR / 2 + 1]) / 2 }'
}
ratio() { awk -v a="$1" -v b="$2" 'BEGIN { if (a == "-" || a == "failed" || b == "-") print "-"; else printf "%.2f\n", a / b }'; }

echo "CPU time per run, medians of $rounds interleaved rounds on core $cpu"
printf "%-20s %-8s %10s %10s %9s %10s %10s\n" program idiom ours_ms lua_ms ours/lua joff_ms ours/joff
worst_ratio=0
worst_row=""
for pair in "${programs[@]}"; do
  name="${pair%%:*}"
  lua_ms="$(median "${samples[$name/lua]}")"
  joff_ms="$(median "${samples[$name/joff]:-}")"
  for idiom in "${idioms[@]}"; do
    ours="$(median "${samples[$name/$idiom]}")"
    r="$(ratio "$ours" "$lua_ms")"
    printf "%-20s %-8s %10s %10s %9s %10s %10s\n" "$name" "$idiom" "$ours" "$lua_ms" "$r" "$joff_ms" "$(ratio "$ours" "$joff_ms")"
    if [[ "$r" == "-" ]] || awk -v r="$r" -v w="$worst_ratio" 'BEGIN { exit !(r > w) }'; then
      worst_ratio="$r"
      worst_row="$name $idiom"
      [[ "$r" == "-" ]] && worst_ratio=999
    fi
  done
done
echo "worst row: $worst_row ($worst_ratio x Lua 5.4)"

# Memory in a process of its own: pages freed by the programs above would be reused and hide it.
ours_bytes="$("$bench" --benchmark_filter='^BM_InstanceMemory' --benchmark_format=json 2>/dev/null |
  python3 -c "import json, sys; print('%.0f' % json.load(sys.stdin)['benchmarks'][0]['bytes_per_instance'])")"
lua_bytes="$("$lua" "$work/memory.lua")"
printf "\n%-40s %10s %10s %10s\n" "memory per live instance, 4 variables" ours_B lua_B ours/lua
printf "%-40s %10s %10s %10s\n" "" "$ours_bytes" "$lua_bytes" "$(ratio "$ours_bytes" "$lua_bytes")"

# The forms table and the whole programs; interleaved rounds inside the program.
forms="${FORMS:-$(dirname "$bench")/bench_interpreter_forms}"
echo
"${pin[@]}" "$forms" --rounds "$rounds"
