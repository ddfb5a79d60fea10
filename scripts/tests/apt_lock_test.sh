#!/usr/bin/env bash
# setup's apt_run beside another process that holds one of apt's real locks
# (an fcntl lock, as apt and dpkg take them) for longer than one of apt's own
# waits: the real apt-get fails, apt_run says so once, waits, and ends well
# once the lock is free; it gives up after its limit, and passes other
# failures on at once. Needs root (apt-get install) and python3.
set -u
here=$(cd "$(dirname "$0")" && pwd)
if [ "$(id -u)" -ne 0 ]; then
  echo "skipped: holding apt's locks and installing take root"
  exit 77
fi
work=$(mktemp -d)
holder=""
trap '[ -z "$holder" ] || kill "$holder" 2>/dev/null; rm -rf -- "$work"' EXIT
cat > "$work/hold.py" <<'PY'
import fcntl, os, sys, time
fd = os.open(sys.argv[1], os.O_RDWR | os.O_CREAT | os.O_NOFOLLOW, 0o640)
fcntl.lockf(fd, fcntl.LOCK_EX)
print("held", flush=True)
time.sleep(float(sys.argv[2]))
PY
cp "$here/../apt_lock.sh" "$work/" || exit 1
chmod 711 "$work"
chmod 644 "$work/apt_lock.sh"

# a small installed package without maintainer scripts, reinstalled at the
# version installed (so that nothing else changes)
pkg=ninja-build
ver=$(dpkg-query -W -f='${Version}' "$pkg") || exit 1
# apt waits 2 s itself; the locks are held 15 s, well past that wait even
# when apt-get is slow to start on a loaded machine
export ZV_APT_LOCK_POLL=1 ZV_APT_LOCK_TIMEOUT=2 SUDO="" DEBIAN_FRONTEND=noninteractive
reinstall="install --reinstall -y -qq $pkg=$ver"

failed=0
# case: lock held (- none) | seconds held | user | wait limit | apt-get arguments |
#       expected status | text expected in stderr | text not expected
while IFS='|' read -r lock hold user limit args status want unwanted; do
  holder=""
  # a package already in apt's cache is not fetched, and its fetch is what
  # takes the archives lock
  rm -f /var/cache/apt/archives/"${pkg}"_*.deb
  if [ "$lock" != - ]; then
    python3 "$work/hold.py" "$lock" "$hold" > "$work/ready" &
    holder=$!
    until grep -q held "$work/ready"; do
      kill -0 "$holder" 2>/dev/null || { echo "FAIL: cannot hold $lock"; exit 1; }
      sleep 0.2
    done
  fi
  # shellcheck disable=SC2086
  setpriv --reuid="$user" --regid="$user" --clear-groups \
    env ZV_APT_LOCK_WAIT="$limit" bash -c '. "$1"; shift; apt_run "$@"' apt_run "$work/apt_lock.sh" $args \
    >"$work/out" 2>"$work/err"
  got=$?
  if [ -n "$holder" ]; then kill "$holder" 2>/dev/null; wait "$holder" 2>/dev/null; fi
  holder=""
  said=$(grep -c 'waiting for it' "$work/err")
  if [ "$got" != "$status" ] || { [ -n "$want" ] && ! grep -qF -- "$want" "$work/err"; } ||
     { [ -n "$unwanted" ] && grep -qF -- "$unwanted" "$work/err"; } || [ "$said" -gt 1 ] ||
     { [ "$lock" != - ] && [ "$said" != 1 ]; } ||
     ! dpkg-query -W -f='${Status}' "$pkg" | grep -q 'install ok installed'; then
    echo "FAIL: lock=$lock user=$user limit=$limit apt-get $args: status $got (expected $status)"
    cat "$work/err"; failed=1
  fi
done <<CASES
/var/lib/dpkg/lock-frontend|15|0|60|$reinstall|0|is another process using it?|
/var/lib/dpkg/lock|15|0|60|$reinstall|0|Unable to lock the administration directory|
/var/cache/apt/archives/lock|15|0|60|$reinstall|0|Could not get lock /var/cache/apt/archives/lock|
/var/lib/apt/lists/lock|15|0|60|update -qq|0|Could not get lock /var/lib/apt/lists/lock|
/var/lib/dpkg/lock-frontend|120|0|8|$reinstall|1|still held after 8 s|
-|0|0|60|install -y -qq zv-no-such-package|1|Unable to locate package zv-no-such-package|waiting
-|0|65534|60|$reinstall|1|are you root?|waiting
-|0|65534|60|update -qq|1|Permission denied|waiting
CASES
exit $failed
