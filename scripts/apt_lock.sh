# Sourced by setup.sh. apt_run ARGS... runs "$SUDO apt-get ARGS...", and
# while another apt or dpkg run (an unattended upgrade at boot) holds one of
# the package locks it waits, saying so once, instead of failing.
# apt-get itself waits ZV_APT_LOCK_TIMEOUT seconds (60) for the dpkg locks
# and then gives up with "... is another process using it?"; for the lists
# and archives locks it gives up at once with "Could not get lock ...". Either
# way apt_run tries again every ZV_APT_LOCK_POLL seconds (5) until
# ZV_APT_LOCK_WAIT seconds (1800) have gone by in all.
# apt-get runs in the C locale so that its messages read the same anywhere.
apt_run() {
  local err said="" start=$SECONDS left limit
  local wait_max=${ZV_APT_LOCK_WAIT:-1800} poll=${ZV_APT_LOCK_POLL:-5} timeout=${ZV_APT_LOCK_TIMEOUT:-60}
  local held=('-e' 'Could not get lock ' '-e' 'is another process using it?')
  err=$(mktemp) || return 1
  while :; do
    left=$((wait_max - (SECONDS - start)))
    limit=$timeout
    [ "$left" -ge "$limit" ] || limit=$((left > 0 ? left : 0))
    if ${SUDO:-} env LC_ALL=C.UTF-8 apt-get -o DPkg::Lock::Timeout="$limit" "$@" 2>"$err"; then
      break
    fi
    if ! grep -q "${held[@]}" "$err"; then
      cat "$err" >&2
      rm -f "$err"
      return 1
    fi
    if [ $((SECONDS - start)) -ge "$wait_max" ]; then
      cat "$err" >&2
      echo "setup: the package lock was still held after $wait_max s (ZV_APT_LOCK_WAIT); run setup again once the other apt or dpkg run has ended" >&2
      rm -f "$err"
      return 1
    fi
    if [ -z "$said" ]; then
      echo "setup: another apt or dpkg run holds the package lock; waiting for it (up to $wait_max s in all):" >&2
      grep "${held[@]}" "$err" | sed 's/^/  /' >&2
      said=1
    fi
    sleep "$poll"
  done
  cat "$err" >&2
  rm -f "$err"
}
