#!/usr/bin/env bash
# Runs the value benchmarks and their Lua 5.4 twins (bench/value_ops.lua) and prints the time of
# each beside Lua's, with the ratio (ours / Lua; below 1 is faster). Build first:
# ./scripts/build.sh release
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bin="$root/build/release"
command -v lua5.4 >/dev/null || { echo "lua5.4 is not installed (scripts/install-deps.sh installs it)" >&2; exit 1; }

# Nanoseconds per operation from Google Benchmark's CSV output (CPU time column, as os.clock on the
# Lua side).
ours() {  # program filter divisor
  "$bin/$1" --benchmark_filter="$2" --benchmark_format=csv --benchmark_min_time=0.3 2>/dev/null |
    awk -F, -v d="$3" 'NR > 1 && $1 ~ /BM_/ { t = $4; u = $5; gsub(/"/, "", u);
      if (u == "ms") t *= 1e6; else if (u == "us") t *= 1e3; print t / d; exit }'
}

lua_out="$(lua5.4 "$root/bench/value_ops.lua")"
lua() { awk -v n="$1" '$1 == n { print $2 }' <<<"$lua_out"; }

append_ms=$(ours bench_value 'BM_Append32000/churn:0$' 1e6)
append_churn_ms=$(ours bench_value 'BM_Append32000/churn:1$' 1e6)
concat=$(ours bench_value_ops 'BM_ConcatStrings$' 1)
add=$(ours bench_value_ops 'BM_AddNumbers$' 1)

printf '%-28s %14s %14s %8s\n' measure ours lua5.4 ratio
row() { awk -v m="$1" -v o="$2" -v l="$3" -v u="$4" 'BEGIN { printf "%-28s %11.3f %s %11.3f %s %7.2fx\n", m, o, u, l, u, o / l }'; }
row "32,000 appends" "$append_ms" "$(lua append32000_ms | awk '{ print $1 / 1e6 }')" ms
row "32,000 appends, churned heap" "$append_churn_ms" "$(lua append32000_ms | awk '{ print $1 / 1e6 }')" ms
row "string concatenation" "$concat" "$(lua concat)" ns
row "number addition" "$add" "$(lua add)" ns
