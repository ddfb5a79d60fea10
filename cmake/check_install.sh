#!/bin/sh
# Installs a build tree into a fresh prefix whose name holds a blank and runs
# every installed program from there, with no path into the build or source
# tree except for inputs: the README's example with zorvak (and zorvak run as
# one of its own methods, found as the running program, not on PATH), a small
# job with quorix, the help of
# vesk and vesk_mates, and zqrun with the plug-ins named as the install
# places them, on the ensemble workflow of scripts/main.sh.
# usage: check_install.sh CMAKE BUILD_DIR SOURCE_DIR SCRATCH PROGRAM... -- PLUGIN...
set -eu
cmake=$1 build=$2 src=$3 scratch=$4
shift 4
programs="" plugins="" seen=""
for word in "$@"; do
  if [ "$word" = "--" ]; then seen=1
  elif [ -z "$seen" ]; then programs="$programs $word"
  else plugins="$plugins $word"; fi
done

fail() { echo "check_install: $*" >&2; exit 1; }

rm -rf "$scratch"
mkdir -p "$scratch/run"
prefix="$scratch/my prefix"
"$cmake" --install "$build" --prefix "$prefix" >"$scratch/install.log" || { cat "$scratch/install.log" >&2; fail "install failed"; }
bin=$prefix/bin
lib=$prefix/lib
# Nothing from the build may be found through PATH or a tool setting.
PATH=/usr/bin:/bin
HOME=$scratch/home
export PATH HOME
mkdir -p "$HOME"
unset ZQ_TOOL_TLKIT_QUORIX ZQ_DATA_DIR 2>/dev/null || true

# One name per program, and nothing else in bin.
expected=$(for p in $programs; do echo "$p"; done | sort)
found=$(ls "$bin" | sort)
[ "$found" = "$expected" ] || fail "bin holds '$(echo $found)', expected '$(echo $expected)'"

# No installed file looks into the build tree for its libraries.
for f in "$bin"/* "$lib"/*; do
  if readelf -d "$f" 2>/dev/null | grep -E 'R(UN)?PATH' | grep -q "$build"; then
    fail "$f has a run path into the build tree"
  fi
done

cd "$scratch/run"
for p in $programs; do
  case $p in
    zorvak)
      cp "$src/aligner/driver/tests/data/three.fa" .
      "$bin/zorvak" three.fa >zorvak.log 2>&1 || { cat zorvak.log >&2; fail "zorvak three.fa failed"; }
      for out in three.aln three.html three.dnd; do
        [ -s "$out" ] || fail "zorvak three.fa wrote no $out"
      done
      head -1 three.aln | grep -q '^CLUSTAL' || fail "three.aln is no Clustal alignment"
      "$bin/zorvak" three.fa -in Mzorvak_msa -outfile self.aln >self.log 2>&1 ||
        { cat self.log >&2; fail "zorvak with its own method failed"; }
      if grep -q 'COMMAND FAILED' self.log; then cat self.log >&2; fail "zorvak did not run itself as a method"; fi
      head -1 self.aln | grep -q '^CLUSTAL' || fail "self.aln is no Clustal alignment"
      ;;
    quorix)
      "$bin/quorix" -i "$src/tools/quorix/tests/data/ensemble/good.1.csv" \
        -d "$src/tools/quorix/tests/data/taxonomy/good" -p "$scratch/run/q" -n 2 >quorix.log 2>&1 ||
        { cat quorix.log >&2; fail "quorix failed"; }
      [ -s q_QUORIX_Details.txt ] || fail "quorix wrote no details file"
      ;;
    vesk | vesk_mates)
      # without arguments: the usage and status 1
      if "$bin/$p" >"$p.log" 2>&1; then fail "$p without arguments succeeded"; fi
      grep -q '^Usage: ' "$p.log" || { cat "$p.log" >&2; fail "$p printed no usage"; }
      ;;
    zqrun)
      args=""
      for plugin in $plugins; do args="$args --plugin $plugin"; done
      # shellcheck disable=SC2086
      "$bin/zqrun" $args --list >list.txt 2>zqrun.log || { cat zqrun.log >&2; fail "zqrun --list failed"; }
      for plugin in $plugins; do
        [ -f "$lib/lib$plugin.so" ] || fail "lib$plugin.so is not installed"
      done
      # with no --plugin: the same plug-ins, found in P/lib
      "$bin/zqrun" --list >all.txt 2>zqrun.log || { cat zqrun.log >&2; fail "zqrun --list without --plugin failed"; }
      [ "$(grep '^plugin' all.txt)" = "$(grep '^plugin' list.txt)" ] ||
        fail "zqrun without --plugin loads '$(grep '^plugin' all.txt | tr '\n' ' ')'"
      case " $plugins " in
        *" ballotin "*)
          printf 'tool\tTLKIT_QUORIX\tQUORIX\t%s\n' "$bin/quorix" >want.txt
          grep -qxF -f want.txt list.txt || { cat list.txt >&2; fail "zqrun does not run the installed quorix"; }
          wf=ensemble.wf
          : >"$wf"
          for i in 1 2 3; do
            printf 'element t%s classification-table\nt%s.url-in = %s\nt%s.reads-url = %s\n' \
              "$i" "$i" "$src/plugins/ballotin/tests/data/class/tool_$i.tsv" "$i" "$scratch/run/sample.fastq" >>"$wf"
          done
          printf '%s\n' 'element ens ensemble-classification' 'ens.number-tools = 3' 'element q quorix-classify' \
            'element rep classification-report' 'link t1.out -> ens.tax-data1 in=tax-data' \
            'link t2.out -> ens.tax-data2 in=tax-data' 'link t3.out -> ens.tax-data3 in=tax-data' \
            'link ens.out -> q.in' 'link q.out -> rep.in' >>"$wf"
          # shellcheck disable=SC2086
          ZQ_TMP_DIR=$scratch/zqtmp "$bin/zqrun" $args --data-dir "$src/plugins/taxasort/tests/data" \
            --work-dir "$scratch/run/wf" "$wf" >wf.out 2>wf.log || { cat wf.out wf.log >&2; fail "the ensemble workflow failed"; }
          [ -s wf/Classification_Report/sample_QUORIX_report.txt ] || { cat wf.out >&2; fail "the workflow wrote no report"; }
          ;;
      esac
      ;;
    *) fail "no check for $p" ;;
  esac
done
rm -rf "$scratch"
