#!/usr/bin/env bash
# compare_builds.sh - compares builds of bench_interpreter_forms (say, the same loop compiled with
# other options, or before and after a change) on one core. The binaries run in turn, PASSES times,
# each pass in another order, so that a load that comes and goes meets each alike. Give the same
# binary twice under two names to see the noise of the machine: a difference smaller than the one
# between those two is no difference.
# For each binary it prints, per run, the geometric mean over every forms row of our ns and of the
# reference column's ns. Against the first binary it then compares our ns pass by pass (each run
# with the first binary's run of the same pass, close in time): the geometric mean of those changes,
# the rows whose median change is largest, and the same change of the reference column. The
# reference is the same library in every build, but it moves when our code grows or shrinks, and
# its own speed moves with where it lands: a ratio to it can change by 10% with none of our code
# running faster, so judge by our ns and read the reference's change as a warning of that.
# Last come the whole programs: median ms and ratio.
# Usage: bench/compare_builds.sh [-n PASSES] [-c CPU] [-k DIR] BINARY...   (ARGS="--rounds 3" default)
set -euo pipefail
passes=4
cpu="$(( $(nproc) - 1 ))"
keep=""
while getopts "n:c:k:" opt; do
  case "$opt" in
    n) passes="$OPTARG" ;;
    c) cpu="$OPTARG" ;;
    k) keep="$OPTARG" ;;
    *) exit 2 ;;
  esac
done
shift $((OPTIND - 1))
(( $# >= 2 )) || { echo "usage: $0 [-n PASSES] [-c CPU] [-k DIR] BINARY BINARY..." >&2; exit 2; }
bins=("$@")
work="${keep:-$(mktemp -d)}"
mkdir -p "$work"
[[ -n "$keep" ]] || trap 'rm -rf "$work"' EXIT
read -r -a args <<< "${ARGS:---rounds 3}"

count=${#bins[@]}
for ((pass = 0; pass < passes; pass++)); do
  for ((k = 0; k < count; k++)); do
    b=$(( (pass + k) % count ))
    echo "pass $((pass + 1))/$passes: ${bins[$b]}" >&2
    taskset -c "$cpu" "${bins[$b]}" "${args[@]}" > "$work/$b.$pass.txt"
  done
done

python3 - "$work" "${bins[@]}" <<'PY'
import math, os, re, statistics, sys
work, bins = sys.argv[1], sys.argv[2:]

def parse(path):
    forms, programs, section = {}, {}, None
    for line in open(path):
        if line.startswith('Forms:'): section = 'forms'; continue
        if line.startswith('Whole programs'): section = 'programs'; continue
        if section == 'forms':
            fields = line[44:].split()
            if len(fields) >= 4:
                try: forms[line[0:10].strip() + ' | ' + line[11:43].strip()] = (float(fields[1]), float(fields[2]))
                except ValueError: pass
        elif section == 'programs':
            m = re.match(r'(.{32})\s+([\d.]+)\s+([\d.]+)\s', line)
            if m: programs[m.group(1).strip()] = (float(m.group(2)), float(m.group(3)))
    return forms, programs

def gm(xs): return math.exp(sum(math.log(max(x, 1e-3)) for x in xs) / len(xs))
# A marginal cost can read 0 (or below) on a row as cheap as the loop itself: kept off zero.
def ratio(a, b): return max(a, 1e-3) / max(b, 1e-3)

runs = [[parse(os.path.join(work, f'{b}.{p}.txt')) for p in range(len(os.listdir(work)) // len(bins))]
        for b in range(len(bins))]
rows = sorted(set.intersection(*[set(r[0]) for each in runs for r in each]))
print(f'{len(rows)} forms rows in every run')
print(f'{"binary":40s} {"gm ours ns per run":32s} gm reference ns per run')
for b, each in enumerate(runs):
    ours = [gm([r[0][k][0] for k in rows]) for r in each]
    reference = [gm([r[0][k][1] for k in rows]) for r in each]
    print(f'{bins[b][-40:]:40s} {" ".join(f"{x:.3f}" for x in ours):32s} {" ".join(f"{x:.3f}" for x in reference)}')
for b in range(1, len(bins)):
    pairs = list(zip(runs[b], runs[0]))
    ours = [gm([ratio(r[0][k][0], f[0][k][0]) for k in rows]) for r, f in pairs]
    reference = gm([gm([ratio(r[0][k][1], f[0][k][1]) for k in rows]) for r, f in pairs])
    change = sorted((statistics.median(ratio(r[0][k][0], f[0][k][0]) for r, f in pairs), k) for k in rows)
    print(f'\n{bins[b]} against {bins[0]}: our ns per pass {" ".join(f"{x:.3f}" for x in ours)},'
          f' geometric mean {gm(ours):.3f} (the reference: {reference:.3f});'
          f' rows over 1.15x: {sum(c > 1.15 for c, _ in change)}, under 1/1.15: {sum(c < 1 / 1.15 for c, _ in change)}')
    print('  slower: ' + '; '.join(f'{k} {c:.2f}' for c, k in change[::-1][:6]))
    print('  faster: ' + '; '.join(f'{k} {c:.2f}' for c, k in change[:6]))
names = sorted(set.intersection(*[set(r[1]) for each in runs for r in each]))
if names:
    print('\nwhole programs: median ours ms / median ratio')
    for name in names:
        cells = [f'{statistics.median(r[1][name][0] for r in each):8.1f} /{statistics.median(ratio(r[1][name][0], r[1][name][1]) for r in each):5.2f}'
                 for each in runs]
        print(f'  {name:32s} ' + '   '.join(cells))
PY
