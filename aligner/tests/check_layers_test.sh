#!/bin/sh
# The include-direction check on a copy of the aligner's sources: it passes
# on the copy as it is, and fails, naming the file, once a base file or one
# of its tests includes a header of a higher layer, once a file of a folder
# that layers.txt does not list appears, once layers.txt names a sub-folder,
# and once the order in layers.txt is turned around.
# usage: check_layers_test.sh <aligner folder>
set -u
src=$1
check=$src/check_layers.py
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
fail() { echo "FAIL: $*"; exit 1; }

copy() {
  rm -rf "$work/aligner"
  mkdir "$work/aligner"
  tar -C "$src" --exclude=./tests --exclude=data -cf - . | tar -C "$work/aligner" -xf - ||
    fail "cannot copy the sources"
}

copy
/usr/bin/python3 "$check" "$work/aligner" > "$work/out" || { cat "$work/out"; fail "the copy does not pass"; }

# an upward include planted in the lowest code layer
echo '#include "driver/modes.h"' >> "$work/aligner/base/memory.cpp"
if /usr/bin/python3 "$check" "$work/aligner" > "$work/out"; then fail "upward include not found"; fi
grep -q '^base/memory.cpp:[0-9]*: includes "driver/modes.h" of driver, which lies above base$' "$work/out" ||
  { cat "$work/out"; fail "report does not name the include"; }

# the next layer up: alphabet may not include formats
copy
echo '#include "formats/format_identify.h"' >> "$work/aligner/alphabet/seq_type.cpp"
if /usr/bin/python3 "$check" "$work/aligner" > "$work/out"; then fail "include of a higher layer not found"; fi
grep -q '^alphabet/seq_type.cpp:[0-9]*: includes "formats/format_identify.h" of formats, which lies above alphabet$' "$work/out" ||
  { cat "$work/out"; fail "report does not name the file"; }

# a file of a sub-folder belongs to its top-level folder
copy
echo '#include "driver/modes.h"' >> "$work/aligner/base/tests/memory_test.cpp"
if /usr/bin/python3 "$check" "$work/aligner" > "$work/out"; then fail "upward include of a test not found"; fi
grep -q '^base/tests/memory_test.cpp:[0-9]*: includes "driver/modes.h" of driver, which lies above base$' "$work/out" ||
  { cat "$work/out"; fail "report does not name the test"; }

# a folder that layers.txt does not list
copy
mkdir "$work/aligner/unlisted" && echo 'int x;' > "$work/aligner/unlisted/x.cpp"
if /usr/bin/python3 "$check" "$work/aligner" > "$work/out"; then fail "unlisted folder not found"; fi
grep -q '^unlisted/x.cpp: folder not listed in layers.txt$' "$work/out" || { cat "$work/out"; fail "no report"; }

# a line of layers.txt that names a sub-folder
copy
echo 'formats/extra   a sub-folder' >> "$work/aligner/layers.txt"
if /usr/bin/python3 "$check" "$work/aligner" > "$work/out"; then fail "sub-folder line passes"; fi
grep -q '^layers.txt: formats/extra is not a top-level folder$' "$work/out" || { cat "$work/out"; fail "no report"; }

# the order comes from layers.txt: reversed, the real includes go upward
copy
grep -v '^#' "$src/layers.txt" | sed '1!G;h;$!d' > "$work/aligner/layers.txt"
if /usr/bin/python3 "$check" "$work/aligner" > "$work/out"; then fail "reversed order passes"; fi
echo "include-direction check: passes clean copy, fails planted cases"
