#!/usr/bin/env bash
# Installs every Debian package the build, the tests and a run need (zenity shows the dialogs a
# game asks for text, logins and files with, and the picker of a start without a game file). Safe
# to run again: it only calls apt-get when a package is missing. With --bench it also installs
# what the side-by-side benchmark scripts run beside ours (not needed to build or test).
set -euo pipefail

PACKAGES=(
  g++ cmake ninja-build pkg-config mold
  libgtest-dev libgmock-dev libbenchmark-dev clang libclang-rt-dev
  zlib1g-dev libzip-dev libmd-dev libpcre2-dev libjson-c-dev libutf8proc-dev
  libpng-dev libjpeg-dev libgif-dev libfreetype-dev fonts-dejavu-core
  libsdl2-dev libx11-dev libepoxy-dev libvorbis-dev libvorbisidec-dev libmpg123-dev libmp3lame-dev libegl-dev libgl1-mesa-dri xvfb xauth openbox x11-utils libxtst-dev
  lua5.4 liblua5.4-dev luajit robin-map-dev time
  libmimalloc-dev libjemalloc-dev
  libcurl4-openssl-dev openssl python3 python3-websockets libbox2d-dev
  zenity
)
[[ "${1:-}" == "--bench" ]] && PACKAGES+=(love libopenal-dev valgrind)

# One query for the whole list (a query per package took seconds on every run.sh): a package
# that is not installed, or that dpkg does not know, is listed without "install ok installed".
declare -A installed=()
while IFS=' ' read -r name status; do
  [[ "$status" == "install ok installed" ]] && installed["${name%%:*}"]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  [[ -n "${installed[$p]:-}" ]] || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

SUDO=""
[ "$(id -u)" -ne 0 ] && SUDO="sudo"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update
$SUDO apt-get install -y --no-install-recommends "${missing[@]}"
