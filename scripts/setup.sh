#!/usr/bin/env bash
# Installs the Debian packages the suite needs (scripts/packages/*.txt, one
# package per line, '#' starts a comment), then configures and builds one tree.
#   scripts/setup.sh release   -> build/release (optimised, for running and benchmarks)
#   scripts/setup.sh test      -> build/test    (AddressSanitizer + UBSan at -O1, runs the suite)
#   scripts/setup.sh debug     -> build/debug   (AddressSanitizer + UBSan without optimisation)
set -euo pipefail
kind=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)

need=()
while read -r pkg; do
  [ -n "$pkg" ] || continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    need+=("$pkg")
  fi
done < <(sed -e 's/#.*//' -e 's/[[:space:]]\+//g' "$top"/scripts/packages/*.txt | sort -u)

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  SUDO=""
  [ "$(id -u)" -eq 0 ] || SUDO=sudo
  export DEBIAN_FRONTEND=noninteractive
  # shellcheck source=scripts/apt_lock.sh
  . "$top/scripts/apt_lock.sh"
  apt_run update -qq
  apt_run install -y -qq --no-install-recommends "${need[@]}"
fi

jobs=$(nproc)
case "$kind" in
  release)
    cmake -S "$top" -B "$top/build/release" -G Ninja -DCMAKE_BUILD_TYPE=Release -DZV_TESTS=OFF ;;
  test)
    cmake -S "$top" -B "$top/build/test" -G Ninja -DCMAKE_BUILD_TYPE=Sanitize -DZV_SANITIZE=ON -DZV_TESTS=ON ;;
  debug)
    cmake -S "$top" -B "$top/build/debug" -G Ninja -DCMAKE_BUILD_TYPE=Debug -DZV_SANITIZE=ON -DZV_TESTS=ON ;;
  *)
    echo "usage: $0 [release|test|debug]" >&2; exit 2 ;;
esac
cmake --build "$top/build/$kind" -j "$jobs"
