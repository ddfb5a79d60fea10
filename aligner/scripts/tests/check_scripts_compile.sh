#!/bin/sh
# check_scripts.sh ZORVAK SCRIPTS_DIR: "zorvak -other_pg unpack_all" writes
# every embedded script as an executable file starting with the perl line,
# and each one compiles with perl -c.
zorvak=$1
src=$2
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp" "$work/out"
cd "$work/out" || exit 1
HOME="$work/home" HOME_4_ZORVAK="$work/home" TMP_4_ZORVAK="$work/tmp" \
  "$zorvak" -other_pg unpack_all 2>"$work/stderr" || { cat "$work/stderr"; exit 1; }
names=$(sed -n '/ZV_EMBEDDED_SCRIPTS/,/)/p' "$src/script_list.cmake" | tr -d '()' | sed 's/set//; s/ZV_EMBEDDED_SCRIPTS//')
count=0
status=0
for name in $names; do
  count=$((count + 1))
  grep -q "^Unpack Script $name\$" "$work/stderr" || { echo "no Unpack Script line for $name"; status=1; }
  [ -x "$name" ] || { echo "$name: missing or not executable"; status=1; continue; }
  [ "$(head -n 1 "$name")" = "#!/usr/bin/env perl" ] || { echo "$name: first line"; status=1; }
  ! grep -q "^# @include" "$name" || { echo "$name: an include was not put in place"; status=1; }
  perl -c "$name" >/dev/null 2>"$work/perl.err" || { echo "$name: perl -c failed"; cat "$work/perl.err"; status=1; }
done
[ "$count" -eq 34 ] || { echo "expected 34 scripts, listed $count"; status=1; }
[ "$(ls | wc -l)" -eq 34 ] || { echo "expected 34 files"; ls; status=1; }
[ -z "$(find "$work/tmp" -type f)" ] || { echo "files left:"; find "$work/tmp" -type f; status=1; }
exit $status
