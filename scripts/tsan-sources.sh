#!/usr/bin/env bash
# Writes cmake/tsan_unused_sources.txt: the library sources that tests_threads (the thread cases
# run under ThreadSanitizer by scripts/tsan-threads.sh) does not link, and that its build therefore
# leaves out. Builds the program plainly, unoptimised and file by file (in build/tsan-sources), links
# it with a map and lists every library source whose object the link did not take. Run it when
# tsan-threads.sh says the list is out of date (it then built every source: slower, as sound).
set -euo pipefail
root="$(cd "$(dirname "$0")/.." && pwd)"
dir="$root/build/tsan-sources"
list="$root/cmake/tsan_unused_sources.txt"
map="$dir/tests_threads.map"
# The libraries tests_threads stands on (the order of CMakeLists.txt's RUNNER_SUBSYSTEMS up to the
# extension layer); the skeleton kit is a library of its own inside src/draw.
libraries="platform runtime data datafile scriptlib gfx draw world physics audio input net ext"

export CC="${TSAN_CC:-clang}" CXX="${TSAN_CXX:-clang++}"
# GNU ld's map names every archive member the link took and why.
cmake -S "$root" -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
      "-DCMAKE_CXX_FLAGS_RELWITHDEBINFO=-O0 -g0" "-DCMAKE_C_FLAGS_RELWITHDEBINFO=-O0 -g0" \
      "-DCMAKE_EXE_LINKER_FLAGS=-fuse-ld=bfd -Wl,-Map=$map" -DRUNNER_FAST_LINK=OFF -DRUNNER_UNITY=OFF \
      -DRUNNER_TSAN_THREADS=ON -DRUNNER_TSAN_ALL_SOURCES=ON -DRUNNER_TEST_PCH=OFF \
      -DRUNNER_PLAIN_MALLOC=OFF -DRUNNER_BENCH=OFF >/dev/null
# The program is linked again every time, so that the map is new.
rm -f "$map" "$dir/tests_threads"
cmake --build "$dir" -j "${RUNNER_JOBS:-$(nproc)}" --target tests_threads
[[ -s "$map" ]] || { echo "the link wrote no map: $map" >&2; exit 1; }

# "LIBRARY FILE.cpp" for every member of our libraries the link took.
# (The map's first section; a member's line may go on with what needed it.)
used="$(awk '/^Archive member included/ { on = 1; next } /^[A-Z]/ { on = 0 }
             on && match($1, /^([^ ]*\/)?librunner_[a-z_]+\.a\([^)]*\.o\)$/) {
               member = $1; sub(/^.*librunner_/, "", member); sub(/\.o\)$/, "", member); sub(/\.a\(/, " ", member)
               print member }' "$map" | sort -u)"
[[ -n "$used" ]] || { echo "the map names no member of the runner's libraries: $map" >&2; exit 1; }

# A source is unused when its library took no member of its file name (an archive keeps file names
# only: a name shared by two files of one library keeps both).
unused_of() {
  local library="$1" file
  while IFS= read -r file; do
    grep -qxF "$library $(basename "$file")" <<<"$used" || echo "${file#"$root"/}"
  done
}
{
  echo "# Library sources tests_threads does not link (written by scripts/tsan-sources.sh): its"
  echo "# ThreadSanitizer build leaves them out. One path a line, from the repository's root."
  for library in $libraries; do
    find "$root/src/$library" -name '*.cpp' ! -name main.cpp ! -path '*/draw/skeleton/kit/*' | sort |
      unused_of "$library"
  done
  find "$root/src/draw/skeleton/kit" -name '*.cpp' | sort | unused_of skeleton_kit
} >"$list"
echo "$(grep -c '^src/' "$list") of the libraries' sources are unused: $list"
