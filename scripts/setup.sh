#!/usr/bin/env bash
# Installs the Debian packages the suite needs (scripts/packages/*.txt, one
# package per line, '#' starts a comment), then configures and builds one tree.
#   scripts/setup.sh release   -> build/release (optimised, for running and benchmarks)
#   scripts/setup.sh test      -> build/test    (AddressSanitizer + UBSan at -O1, runs the suite)
#   scripts/setup.sh debug     -> build/debug   (AddressSanitizer + UBSan without optimisation)
set -euo pipefail
kind=${1:-release}
top=$(cd "$(dirname "$0")/.." && pwd)

SUDO=""
[ "$(id -u)" -eq 0 ] || SUDO=sudo
# shellcheck source=scripts/apt_lock.sh
. "$top/scripts/apt_lock.sh"
need=()
while read -r pkg; do
  [ -n "$pkg" ] || continue
  if ! dpkg-query -W -f='${Status}' "$pkg" 2>/dev/null | grep -q 'install ok installed'; then
    need+=("$pkg")
  fi
done < <(sed -e 's/#.*//' -e 's/[[:space:]]\+//g' "$top"/scripts/packages/*.txt | sort -u)

if [ ${#need[@]} -gt 0 ]; then
  echo "setup: installing ${need[*]}"
  export DEBIAN_FRONTEND=noninteractive
  apt_run update -qq
  apt_run install -y -qq --no-install-recommends "${need[@]}"
fi

# Debian's variants of outside programs that the tests run beside the
# installed ones (scripts/packages/beside/*.txt): each is fetched with
# apt-get download and unpacked with dpkg -x into build/variants/<package>.
# The folders belong to the user who runs setup and no one else may write in
# them: the tests put them on the search path.
variants="$top/build/variants"
mkdir -p "$variants"
for dir in "$top/build" "$variants"; do
  if [ "$(stat -c %u "$dir")" != "$(id -u)" ]; then
    echo "setup: $dir belongs to another user: remove it and run setup again" >&2
    exit 1
  fi
  chmod go-w "$dir"
done
while read -r pkg; do
  [ -n "$pkg" ] || continue
  [ -e "$variants/$pkg/.unpacked" ] && continue
  echo "setup: unpacking $pkg beside the installed packages into $variants/$pkg"
  fetch=$(mktemp -d)
  if ! (cd "$fetch" && apt-get download -qq "$pkg" </dev/null 2>/dev/null); then
    apt_run update -qq </dev/null
    (cd "$fetch" && apt-get download -qq "$pkg" </dev/null)
  fi
  rm -rf "$variants/$pkg.new"
  mkdir -m 755 "$variants/$pkg.new"
  dpkg -x "$fetch"/*.deb "$variants/$pkg.new"
  chmod -R go-w "$variants/$pkg.new"
  basename "$fetch"/*.deb > "$variants/$pkg.new/.unpacked"
  rm -rf "$fetch" "$variants/$pkg"
  mv "$variants/$pkg.new" "$variants/$pkg"
done < <(cat "$top"/scripts/packages/beside/*.txt | sed -e 's/#.*//' -e 's/[[:space:]]\+//g' | sort -u)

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
