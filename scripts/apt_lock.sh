# Sourced by setup.sh. apt_run ARGS... runs "$SUDO apt-get ARGS...", and
# while another apt or dpkg run (an unattended upgrade at boot) holds the
# package locks it waits, saying so once, instead of failing at once.
# ZV_APT_LOCK_WAIT: the longest wait in seconds (1800); ZV_APT_LOCK_POLL:
# seconds between attempts (5).
apt_run() {
  local err waited=0 said="" wait_max=${ZV_APT_LOCK_WAIT:-1800} poll=${ZV_APT_LOCK_POLL:-5}
  err=$(mktemp)
  while ! ${SUDO:-} apt-get -o DPkg::Lock::Timeout=60 "$@" 2>"$err"; do
    if ! grep -q -e 'Could not get lock' -e 'Unable to lock' "$err" || [ "$waited" -ge "$wait_max" ]; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ -z "$said" ]; then
      echo "setup: another apt or dpkg run holds the package lock; waiting for it (up to $wait_max s):" >&2
      grep -m1 -e 'Could not get lock' -e 'Unable to lock' "$err" | sed 's/^/  /' >&2
      said=1
    fi
    sleep "$poll"
    waited=$((waited + poll))
  done
  cat "$err" >&2
  rm -f "$err"
}
