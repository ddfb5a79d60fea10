#!/bin/sh
# check_process_tree.sh ZORVAK: runs of the built program leave no lock,
# error, warning or temporary file: a nested instance started through the
# shell, a script run with an embedded script after a pipe, and a run
# killed by SIGTERM while it waits for a shell command. Each in its own folder.
zorvak=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
status=0
fail() { echo "$*"; status=1; }
setup() { # setup NAME: a fresh folder with its own home and run base
  dir="$work/$1"
  mkdir -p "$dir/home" "$dir/tmp" "$dir/bin" "$dir/out"
  cp "$zorvak" "$dir/bin/zorvak"
  export HOME="$dir/home" HOME_4_ZORVAK="$dir/home" TMP_4_ZORVAK="$dir/tmp" PATH="$dir/bin:/usr/bin:/bin"
  cd "$dir/out" || exit 1
}
left() { find "$dir/tmp" -type f; }

# a nested instance: the program word "zorvak" runs a private copy of itself
setup nested
zorvak -other_pg zorvak -other_pg unpack_count.pl 2>"$dir/err" || { fail "nested run failed"; cat "$dir/err"; }
[ -x count.pl ] || fail "nested instance wrote no count.pl"
[ -z "$(left)" ] || { fail "nested: files left"; left; }

# an embedded script after a pipe, arguments split at commas
setup pipe
printf 'b\na\nb\n' > values
zorvak -other_pg cat values \| count.pl -col,1 > counts 2>"$dir/err" || { fail "pipe run failed"; cat "$dir/err"; }
[ "$(cat counts)" = "$(printf 'b 2 0.667\na 1 0.333')" ] || { fail "pipe: wrong counts"; cat counts; }
[ -z "$(left)" ] || { fail "pipe: files left"; left; }

# killed by SIGTERM while a shell command runs
setup sigterm
zorvak -other_pg sleep 1 2>"$dir/err" &
pid=$!
i=0
while [ -z "$(find "$dir/tmp" -name '*.lock4zorvak' 2>/dev/null | head -n 2 | sed -n 2p)" ] && [ $i -lt 100 ]; do
  sleep 0.05; i=$((i + 1))
done
kill -TERM $pid
wait $pid
code=$?
[ $code -eq 143 ] || fail "sigterm: exit status $code"
grep -q "Forced interuption of main parent process $pid" "$dir/err" || { fail "sigterm: no interruption line"; cat "$dir/err"; }
[ -z "$(left)" ] || { fail "sigterm: files left"; left; }
sleep 1.2  # the orphaned shell ends by itself and writes nothing
[ -z "$(left)" ] || { fail "sigterm: files left after the orphan ended"; left; }
exit $status
