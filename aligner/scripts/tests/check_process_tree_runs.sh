#!/bin/sh
# check_process_tree.sh ZORVAK: runs of the built program leave no lock,
# error, warning or temporary file: a nested instance started through the
# shell, an embedded script run from an argument vector, runs killed by
# SIGTERM, SIGINT or SIGHUP while a command runs (the command ends too), and
# a run killed by SIGKILL (the next run removes its folder); a missing
# temporary base is an error. Each in its own folder.
zorvak=$1
. "$(dirname "$0")/case_folders.sh"
setup() { # setup NAME: a case folder whose PATH finds a copy of the program
  case_folder "$1"
  mkdir -p "$dir/bin"
  cp "$zorvak" "$dir/bin/zorvak"
  export PATH="$dir/bin:/usr/bin:/bin"
}

# a nested instance: the program word "zorvak" runs a private copy of itself
setup nested
zorvak -other_pg zorvak -other_pg unpack_count.pl 2>"$dir/err" || { fail "nested run failed"; cat "$dir/err"; }
[ -x count.pl ] || fail "nested instance wrote no count.pl"
[ -z "$(left)" ] || { fail "nested: files left"; left; }

# an embedded script run from an argument vector: no word is split or read
# by a shell (a "|" is an argument like any other)
setup words
printf 'b\na\nb\n' > values
zorvak -other_pg count.pl -col 1 < values > counts 2>"$dir/err" || { fail "words run failed"; cat "$dir/err"; }
[ "$(cat counts)" = "$(printf 'b 2 0.667\na 1 0.333')" ] || { fail "words: wrong counts"; cat counts; }
zorvak -other_pg cat values '|' wc > /dev/null 2>"$dir/err" && fail "words: a pipe word ran as a pipe"
[ -z "$(left)" ] || { fail "words: files left"; left; }

# killed by SIGTERM, SIGINT or SIGHUP while a command runs: the run ends with
# 128 + signal, its files go, and the command and what it started end too
for sig in TERM INT HUP; do
  setup "sig$sig"
  zorvak -other_pg sh -c 'sleep 30 & echo $! > started; wait' 2>"$dir/err" &
  pid=$!
  i=0
  while [ ! -s started ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  kill -$sig $pid
  wait $pid
  code=$?
  case $sig in TERM) expected=143 ;; INT) expected=130 ;; HUP) expected=129 ;; esac
  [ $code -eq $expected ] || fail "sig$sig: exit status $code, expected $expected"
  grep -q "Forced interuption of main parent process $pid" "$dir/err" || { fail "sig$sig: no interruption line"; cat "$dir/err"; }
  [ -z "$(left)" ] || { fail "sig$sig: files left"; left; }
  child=$(cat started)
  i=0
  while kill -0 "$child" 2>/dev/null && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
  if kill -0 "$child" 2>/dev/null; then fail "sig$sig: the command's child still runs"; kill "$child"; fi
done

# a run folder whose process is gone (SIGKILL) is removed by the next run
setup killed
zorvak -other_pg sh -c 'echo $$ > started; exec sleep 30' 2>/dev/null &
pid=$!
i=0
while [ ! -s started ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i + 1)); done
[ -n "$(find "$dir/tmp" -name "tmp.*.$pid.*")" ] || fail "killed: no run folder seen"
kill -KILL $pid
wait $pid 2>/dev/null
kill "$(cat started)" 2>/dev/null
zorvak -other_pg true 2>"$dir/err" || { fail "killed: the next run failed"; cat "$dir/err"; }
[ -z "$(find "$dir/tmp" -name "tmp.*.$pid.*")" ] || { fail "killed: the dead run's folder is still there"; find "$dir/tmp"; }

# a temporary base that does not exist is an error, and is not created
setup missing_base
TMP_4_ZORVAK="$dir/no/such/base" zorvak -other_pg true 2>"$dir/err" && fail "missing base: the run succeeded"
grep -q "TMP_4_ZORVAK names the directory" "$dir/err" || { fail "missing base: no message"; cat "$dir/err"; }
[ ! -e "$dir/no" ] || fail "missing base: the directory was created"
exit $status
