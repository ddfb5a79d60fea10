#!/usr/bin/env bash
# setup's apt_run against an apt-get that reports a held lock: it waits and
# says so once, gives up after its limit, and passes other failures on at once.
set -u
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
mkdir "$work/bin"
# fails with apt's lock message while the count file holds a number above 0
cat > "$work/bin/apt-get" <<'STUB'
#!/bin/sh
n=$(cat "$STUB_COUNT")
if [ "$n" = fail ]; then echo "E: Unable to locate package nosuch" >&2; exit 100; fi
if [ "$n" -gt 0 ]; then
  echo $((n - 1)) > "$STUB_COUNT"
  echo "E: Could not get lock /var/lib/dpkg/lock-frontend. It is held by process 4711 (unattended-upgr)" >&2
  exit 100
fi
echo "ran: $*"
STUB
chmod 755 "$work/bin/apt-get"
export PATH="$work/bin:$PATH" STUB_COUNT="$work/count" ZV_APT_LOCK_POLL=0 SUDO=""
. "$here/../apt_lock.sh"

failed=0
# case: lock-runs-before | wait limit | expected status | text expected in stderr (empty: none) | text not expected
while IFS='|' read -r locks limit status want unwanted; do
  echo "$locks" > "$work/count"
  out=$(ZV_APT_LOCK_WAIT=$limit apt_run install -y pkg 2>"$work/err")
  got=$?
  if [ "$got" != "$status" ] || { [ -n "$want" ] && ! grep -qF "$want" "$work/err"; } ||
     { [ -n "$unwanted" ] && grep -qF "$unwanted" "$work/err"; } ||
     { [ "$status" = 0 ] && [ "$out" != "ran: -o DPkg::Lock::Timeout=60 install -y pkg" ]; } ||
     [ "$(grep -c 'waiting for it' "$work/err")" -gt 1 ]; then
    echo "FAIL: locks=$locks limit=$limit: status $got (expected $status)"; cat "$work/err"; failed=1
  fi
done <<'CASES'
0|10|0||waiting
3|10|0|held by process 4711|
5|0|1|Could not get lock|
fail|10|1|Unable to locate package nosuch|waiting
CASES
exit $failed
