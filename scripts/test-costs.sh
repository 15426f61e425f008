#!/usr/bin/env bash
# Writes cmake/test_costs.txt, the test times a fresh build folder starts ctest with (so that the
# longest tests start first), from the times ctest kept in build/release and build/asan: the larger
# of the two for each test that either flavour has now. Run it after a test run of both flavours
# (scripts/test.sh) when suites were added or their times changed much. Another folder holding the
# two build folders may be given as argument.
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
builds="${1:-$root/build}"
out="$root/cmake/test_costs.txt"

# "NAME SECONDS" for each test the flavour lists now, from ctest's cost file of that flavour.
costs_of() {
  local build="$builds/$1" data="$builds/$1/Testing/Temporary/CTestCostData.txt"
  [[ -f "$data" ]] || { echo "no test times in $build: run its tests first" >&2; exit 1; }
  ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: *//p' |
    awk 'NR == FNR { known[$1] = 1; next } /^---/ { exit } NF == 3 && ($1 in known) { print $1, $3 }' - "$data"
}
{ costs_of release; costs_of asan; } |
  awk '{ if (!($1 in t) || $2 > t[$1]) t[$1] = $2 } END { for (n in t) printf "%s 1 %.2f\n", n, t[n] }' |
  sort -k3,3nr -k1,1 >"$out.new"
# ctest's own file ends its times with this line (the failed tests follow it).
echo "---" >>"$out.new"
mv "$out.new" "$out"
echo "$(grep -c ' 1 ' "$out") test times: $out"
