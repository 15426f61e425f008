#!/usr/bin/env bash
# ogg_streams_vs_vorbisfile.sh - 32 Ogg streams decoded by the streaming threads and mixed in real
# time, beside plain libvorbisfile decoding of the same streams (bench_ogg_streams runs both in one
# process, in CPU time). Runs it REPS times (default 3) and prints each run and the median ratio.
# Usage: bench/ogg_streams_vs_vorbisfile.sh [path to bench_ogg_streams] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench_ogg_streams}"
seconds="${2:-5}"
reps="${REPS:-3}"
ratios=()
for r in $(seq 1 "$reps"); do
  out="$("$bench" "$seconds" 32)"
  echo "$out"
  ratios+=("$(sed -n 's/^ratio (ours \/ libvorbisfile): \([0-9.]*\).*/\1/p' <<<"$out")")
done
median="$(printf '%s\n' "${ratios[@]}" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}')"
echo "median ratio over $reps runs: $median (goal: 1.20 or below)"
