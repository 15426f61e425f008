#!/usr/bin/env bash
# ogg_streams_vs_vorbisfile.sh - 32 Ogg streams decoded by the streaming threads and mixed in real
# time, beside plain libvorbisfile decoding of the same streams (bench_ogg_streams runs both in one
# process, in CPU time). Runs it REPS times (default 3) and prints each run and the median ratios:
# the goal's one against libvorbisfile decoding each stream to its end in one run, and the one
# against libvorbisfile and the mixer paced in real time as the streaming side is (like with like:
# on a loaded machine work done in short turns between sleeps costs more CPU time than one run).
# Usage: bench/ogg_streams_vs_vorbisfile.sh [path to bench_ogg_streams] [seconds]
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
bench="${1:-$root/build/release/bench_ogg_streams}"
seconds="${2:-5}"
reps="${REPS:-3}"
ratios=()
paced=()
for r in $(seq 1 "$reps"); do
  out="$("$bench" "$seconds" 32)"
  echo "$out"
  ratios+=("$(sed -n 's/^ratio (ours \/ libvorbisfile): \([0-9.]*\).*/\1/p' <<<"$out")")
  paced+=("$(sed -n 's/^ratio (ours \/ libvorbisfile paced + mixer paced): \([0-9.]*\).*/\1/p' <<<"$out")")
done
median() { printf '%s\n' "$@" | sort -g | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
echo "median ratio over $reps runs: $(median "${ratios[@]}") (goal: 1.20 or below)"
echo "median ratio against the paced reference: $(median "${paced[@]}")"
