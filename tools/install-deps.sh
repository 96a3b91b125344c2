#!/usr/bin/env bash
# Installs every Debian package the build, the client and the tests need.
# Does nothing when all of them are present; runs apt-get update only when
# something is missing. Optional groups on top, by name:
#   fuzz   clang with its libFuzzer runtime, for tools/fuzz.sh
#   bench  valgrind, xauth (for xvfb-run) and LÖVE, for
#          bench/bunnymark/bunnymark.py
set -euo pipefail

PACKAGES=(
  # toolchain
  build-essential cmake ninja-build ccache pkg-config python3 lld
  # script host
  lua5.1 liblua5.1-0-dev libtolua++5.1-dev
  # containers
  uthash-dev
  # networking and files
  libboost-system-dev libboost-thread-dev libboost-filesystem-dev libboost-date-time-dev
  libcurl4-openssl-dev libminizip-dev zlib1g-dev libtinyxml2-dev
  # digests
  libmd-dev
  # images and text
  libpng-dev libjpeg-dev libtiff-dev libwebp-dev libfreetype-dev libfontconfig-dev
  fonts-dejavu-core fonts-wqy-microhei
  # GL, window; the virtual X server the window tests run on, and XTest,
  # with which they press its pointer; Damage, with which the bunnymark counts
  # the frames reaching its window
  libegl-dev libgles-dev libgl1-mesa-dri libx11-dev libxcb1-dev libxdamage-dev libxext-dev libxrandr-dev libxss-dev xvfb libxtst-dev
  # audio
  libopenal-dev libsndfile1-dev
  # tests and benchmarks (openssl makes the HTTPS tests' certificate; Lua
  # libraries a Linux user has installed, which games require)
  libgtest-dev libgmock-dev libbenchmark-dev openssl lua-dkjson lua-inspect
  # an X input method's server, and the locale it serves, for the window's
  # key tests
  uim-xim locales-all
)

for group in "$@"; do
  case "$group" in
    fuzz) PACKAGES+=(clang libclang-rt-14-dev) ;;
    bench) PACKAGES+=(valgrind xauth love) ;;
    *) echo "install-deps.sh: unknown group '$group'" >&2; exit 2 ;;
  esac
done

# One query for all of them (the test and run commands, and the tests of the
# run command, call this script each time): a query a package costs seconds.
declare -A installed=()
while read -r name status; do
  [[ "$status" == "install ok installed" ]] && installed[$name]=1
done < <(dpkg-query -W -f='${Package} ${Status}\n' "${PACKAGES[@]}" 2>/dev/null || true)
missing=()
for p in "${PACKAGES[@]}"; do
  if [[ -z "${installed[$p]:-}" ]]; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then SUDO="sudo"; fi

echo "installing: ${missing[*]}"
$SUDO apt-get update -qq
DEBIAN_FRONTEND=noninteractive $SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
