#!/bin/sh
# check_fold_templates.sh ZORVAK SCRIPTS_DIR: the RNA fold templates of the
# generic method script by the method settings, with stand-ins for RNAplfold
# and the x3dna tools (no Debian package) first on the PATH.
zorvak=$1
work=$(mktemp -d) || exit 1
trap 'rm -rf "$work"' EXIT
mkdir "$work/home" "$work/tmp" "$work/bin" "$work/none"
export HOME="$work/home" HOME_4_ZORVAK="$work/home" TMP_4_ZORVAK="$work/tmp"
unset SEQ2TEMPLATE4_F_ PDB2TEMPLATE4_F_
status=0
# pairs 1-9 (probability 0.81, kept) and 2-8 (0.09, dropped)
cat > "$work/bin/RNAplfold" <<'EOF'
#!/bin/sh
cat > /dev/null
printf '%%!PS\n1 9 0.9 ubox\n2 8 0.3 ubox\n' > plfold_dp.ps
EOF
# pairs 1-9 and 3-7 of any structure and a pair outside the sequence; -p is
# noted in a file beside the structure
cat > "$work/bin/find_pair" <<'EOF'
#!/bin/sh
if [ "$1" = "-p" ]; then shift; : > "$1.p"; fi
printf '%s\n    3         # number of base-pairs\n   1   9   0 #    1 | G-C\n   3   7   0 #    2 | G-C\n   2  40   0 #    3 | G-C\n' "$1" > "$2"
EOF
cat > "$work/bin/x3dna-ssr" <<'EOF'
#!/bin/sh
out=${2#--output=}
printf '>fold\nGCGAAACGC\n((.....))\n' > "$out"
EOF
chmod +x "$work/bin/RNAplfold" "$work/bin/find_pair" "$work/bin/x3dna-ssr"
printf '>r\nGGGAAACCC\n>s\nGCGAAACGC\n' > "$work/rna.fa"
: > "$work/s.pdb"
printf 'r\ns %s\n' "$work/s.pdb" > "$work/pdb.list"
run() { # run PATH_DIR: the template list in $work/list, messages in $work/err
  rm -f "$work/list"
  PATH="$1:/usr/bin:/bin" "$zorvak" -other_pg zv_generic_method.pl -mode=RNA_template -infile="$work/rna.fa" \
    -outfile="$work/list" -pdbfile="$work/pdb.list" -tmpdir="$work/tmp" >/dev/null 2>"$work/err"
}
pairs() { grep -E '^[0-9]+ [0-9]+ 100$' "$work/tmp/$1.fold_zv_lib" | tr '\n' ' '; }
expect() { # expect WHAT GOT WANTED
  [ "$2" = "$3" ] || { echo "$1: got [$2], expected [$3]"; cat "$work/err"; status=1; }
}
run "$work/bin" || { echo "default methods failed"; cat "$work/err"; status=1; }
expect "list" "$(cat "$work/list")" "$(printf '>r _F_ %s\n>s _F_ %s' "$work/tmp/r.fold_zv_lib" "$work/tmp/s.fold_zv_lib")"
expect "RNAplfold pairs" "$(pairs r)" "1 9 100 "
expect "find_pair-p pairs" "$(pairs s)" "1 9 100 3 7 100 "
[ -f "$work/s.pdb.p" ] || { echo "find_pair-p did not pass -p"; status=1; }
SEQ2TEMPLATE4_F_=no PDB2TEMPLATE4_F_=x3dna-ssr run "$work/bin" || { echo "x3dna-ssr failed"; cat "$work/err"; status=1; }
expect "no fold for r" "$(cut -d' ' -f1 "$work/list")" ">s"
expect "x3dna-ssr pairs" "$(pairs s)" "1 9 100 2 8 100 "
PDB2TEMPLATE4_F_=RNAplfold run "$work/bin"
expect "RNAplfold on a structure" "$(pairs s)" "1 9 100 "
# a method that needs a structure, an unknown method and a missing program
# end the run with a message naming them
SEQ2TEMPLATE4_F_=find_pair run "$work/bin" && { echo "find_pair without a structure succeeded"; status=1; }
grep -q "find_pair needs a structure for r" "$work/err" || { echo "no structure message"; cat "$work/err"; status=1; }
PDB2TEMPLATE4_F_=guess run "$work/bin" && { echo "an unknown method succeeded"; status=1; }
grep -q "unknown fold method guess for s" "$work/err" || { echo "no unknown-method message"; cat "$work/err"; status=1; }
run "$work/none" && { echo "a missing RNAplfold succeeded"; status=1; }
grep -q "RNAplfold" "$work/err" || { echo "no missing-program message"; cat "$work/err"; status=1; }
# end to end: the contact library of an RNA set read from its fold templates
printf '>r\nGGGAUACCC\n>s\nGCGAUACGC\n' > "$work/rna2.fa"
got=$(cd "$work" && PATH="$work/bin:/usr/bin:/bin" "$zorvak" -other_pg seq_reformat -in rna2.fa -action +seq2contacts \
  -output contact_lib 2>"$work/err")
expect "seq2contacts" "$got" "$(printf '! ZV_LIB_FORMAT_01\n!CMT: Intra sequence contacts\n2\nr 9 GGGAUACCC\ns 9 GCGAUACGC\n#1 1\n1 9 100\n#2 2\n1 9 100\n! SEQ_1_TO_N')"
exit $status
