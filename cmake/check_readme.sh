#!/usr/bin/env bash
# Runs every command of README.md as printed, against the programs of a
# build tree, each block in a private temporary folder of its own, the
# blocks side by side.
#
# The commands are the README's indented code blocks (a line indented by four
# blanks or more after a blank line, outside a fenced block, and the lines
# that follow it while they are indented or blank); synopses, files and
# outputs stand in fenced blocks. A block runs as one bash script (set -e),
# from a folder that holds links to the checkout's top-level entries (the
# README's "from the top of this checkout"), with the built programs first
# on the search path. Blocks that need more than that get it below, from
# what the README says around them, and some have their results checked.
# usage: check_readme.sh BUILD_DIR SOURCE_DIR
set -u
build=$1 src=$2
bin=$build/bin
readme=$src/README.md

# Blocks that cannot run here, by their first line, with the reason.
declare -A skip=(
  ["bash scripts/main.sh"]="the main job itself: installs Debian packages as root and builds the release tree"
  ["bash scripts/test.sh"]="builds the sanitizer tree and runs the whole suite, this test among them"
  ["cmake --install build/release --prefix P"]="installs the release tree; suite.install installs a tree into a temporary prefix and runs each program from there"
)

# The lines of the README's fenced block whose first line is $1.
readme_block() {
  awk -v first="$1" '
    /^```/ { if (taking) exit; fenced = !fenced; opened = fenced; next }
    fenced && opened { opened = 0; if ($0 != first) next; taking = 1 }
    taking { print }' "$readme"
}

# What a block needs beyond the checkout (run first in its folder) and what
# its results must be (run after it, in the same folder), by its first line.
declare -A setup=(
  ["sed 's/ /_/g' nodes.dmp > DIR/nodes_quorix.dmp"]='
    cp "$src"/plugins/taxasort/tests/data/ngs_classification/taxonomy/{nodes,names}.dmp . && mkdir DIR'
  ["zqrun --data-dir DATA --work-dir OUT ensemble.wf"]='
    cp "$src"/plugins/ballotin/tests/data/class/tool_{1,2,3}.tsv . &&
    readme_block "element t1 classification-table" > ensemble.wf && [ -s ensemble.wf ] &&
    ln -s "$src"/plugins/taxasort/tests/data DATA'
)
declare -A check=(
  ["sed 's/ /_/g' nodes.dmp > DIR/nodes_quorix.dmp"]='
    [ -s DIR/nodes_quorix.dmp ] && [ -s DIR/names_quorix.dmp ] &&
    ! grep -q " " DIR/nodes_quorix.dmp DIR/names_quorix.dmp &&
    ! grep -v -F scientific_name DIR/names_quorix.dmp | grep -q .'
  # the figures of the README comments
  ["mkdir ex && cp tools/vesk/tests/data/sim.fa tools/vesk/tests/data/sim.fa.qual ex/ && cd ex"]='
    [ "$(wc -l < ex/sim.fa.con)" -eq 123 ] && [ "$(grep -c ">" ex/sim.fa.vesk.contigs)" -eq 1 ] &&
    [ "$(grep -v ">" ex/sim.fa.vesk.contigs | tr -d "\n" | wc -c)" -eq 19934 ] &&
    [ "$(grep -c ">" ex/sim.fa.vesk.singlets)" -eq 2 ] && [ -s ex/listing.txt ]'
  # what it prints, as the README shows it (OUT as the full path)
  ["zqrun --data-dir DATA --work-dir OUT ensemble.wf"]='
    readme_block "$(printf "output\tens\tOUT/sample_ensemble.csv")" | sed "s|OUT/|$PWD/OUT/|" > expected &&
    [ -s expected ] && diff expected stdout'
)

scratch=$(mktemp -d "${TMPDIR:-/tmp}/zv_readme.XXXXXX") || exit 1
trap 'rm -rf -- "$scratch"' EXIT

# The blocks, one file each, dedented by their first line's indentation.
awk -v dir="$scratch" '
  /^[ \t]*```/ { fenced = !fenced; inblock = 0; next }
  fenced { next }
  {
    indented = match($0, /^(    |\t)[ \t]*[^ \t]/)
    blank = ($0 ~ /^[ \t]*$/)
    if (!inblock && indented && prevblank) {
      n++; inblock = 1; file = dir "/block" n ".sh"; blanks = 0
      match($0, /^[ \t]*/); cut = RLENGTH
    } else if (inblock && !indented && !blank) {
      inblock = 0
    }
    # blank lines inside a block are kept, those that end it are not
    if (inblock && blank) blanks++
    else if (inblock) {
      for (; blanks > 0; blanks--) print "" > file
      print substr($0, cut + 1) > file
    }
    prevblank = blank || NR == 1
  }' "$readme"

first_line() { sed -n '/./{p;q}' "$1"; }

failed=0
pids=() names=()
seen_keys=""
for block in "$scratch"/block*.sh; do
  [ -e "$block" ] || break
  key=$(first_line "$block")
  seen_keys+="$key"$'\n'
  if [ -n "${skip[$key]+x}" ]; then
    echo "not run: $key (${skip[$key]})"
    continue
  fi
  dir=${block%.sh}.d
  mkdir "$dir" "$dir/home"
  for entry in "$src"/*; do
    name=${entry##*/}
    [ "$name" = build ] || ln -s "$entry" "$dir/$name"
  done
  (
    cd "$dir" || exit 1
    export HOME=$dir/home PATH=$bin:/usr/bin:/bin
    if [ -n "${setup[$key]+x}" ]; then
      eval "${setup[$key]}" || { echo "setup failed"; exit 1; }
    fi
    bash -e -o pipefail "$block" > stdout 2> stderr
    status=$?
    if [ $status -ne 0 ]; then
      echo "ended with status $status"
      exit 1
    fi
    if [ -n "${check[$key]+x}" ]; then
      eval "${check[$key]}" || { echo "its results are not what the README says"; exit 1; }
    fi
    exit 0
  ) > "$dir.result" 2>&1 &
  pids+=($!)
  names+=("$block")
done

for i in "${!pids[@]}"; do
  block=${names[$i]}
  if wait "${pids[$i]}"; then
    echo "ok: $(first_line "$block")"
  else
    failed=1
    echo "FAILED: README block:"
    sed 's/^/    /' "$block"
    cat "${block%.sh}.d.result"
    echo "  its standard error (last lines):"
    tail -n 20 "${block%.sh}.d/stderr" 2>/dev/null | sed 's/^/    /'
  fi
done

# Every block the lists name is in the README.
for key in "${!skip[@]}" "${!setup[@]}" "${!check[@]}"; do
  if ! grep -qxF -- "$key" <<< "$seen_keys"; then
    echo "FAILED: the README has no command block that begins with: $key (update cmake/check_readme.sh)"
    failed=1
  fi
done
[ -n "$seen_keys" ] || { echo "FAILED: no command block found in $readme"; failed=1; }
exit $failed
