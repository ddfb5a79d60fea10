#!/bin/bash
# Makes the files that outside tools write from one small family, and what
# Biopython reads from each of them; and EMBL files of a small DNA family, with
# what seqret reads from them.
#
# usage: make_fixtures.sh [FAMILY.fa [OUTDIR [DNA_FAMILY.fa]]]
#   FAMILY.fa      unaligned protein sequences (default: family.fa beside this script)
#   OUTDIR         where the files go (default: this script's folder); OUTDIR/expected
#                  receives FILE.rows, Biopython's reading of each FILE (bio_rows.py),
#                  seqret's of the EMBL files (Biopython names an EMBL record by its
#                  accession and version, seqret by the ID line's name)
#   DNA_FAMILY.fa  unaligned DNA sequences for the EMBL files (default:
#                  family_dna.fa beside this script; seqret writes no protein EMBL)
#
# The committed files were made with the Debian packages clustalo, mafft,
# kalign, muscle, probcons, emboss, emboss-test, mustang-testdata, mrbayes
# and python3-biopython, and with muscle 3.8
# of the package muscle3, unpacked into a private folder (it conflicts with
# muscle 5); the tests read the committed files and need none of these
# programs. MSAPROBS is not in Debian: msaprobs.aln is written by hand, its
# first line over probcons's blocks. Run it again on another family to make
# a held-out set of the same kinds. unread/ receives files of layouts that
# are not input formats (PHYLIP, SELEX, NEXUS DATA).
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
family=$(realpath "${1:-$here/family.fa}")
out=$(realpath -m "${2:-$here}")
dna=$(realpath "${3:-$here/family_dna.fa}")
py=/usr/bin/python3
mkdir -p "$out/expected"
work=$(mktemp -d)
trap 'rm -rf -- "$work"' EXIT
cd "$work"

# clustalo: FASTA, Clustal, MSF and Stockholm
clustalo --threads=1 --force -i "$family" --outfmt=fasta -o "$out/clustalo.fasta"
clustalo --threads=1 --force -i "$family" --outfmt=clustal -o "$out/clustalo.aln"
clustalo --threads=1 --force -i "$family" --outfmt=msf -o "$out/clustalo.msf"
clustalo --threads=1 --force -i "$family" --outfmt=stockholm -o "$out/clustalo.sto"
# mafft: FASTA and Clustal
mafft --quiet --thread 1 "$family" > "$out/mafft.fasta"
mafft --quiet --thread 1 --clustalout "$family" > "$out/mafft.aln"
# kalign: FASTA and MSF (kalign writes a header's whole line as the row's
# name, blanks included, which no MSF reader can split: it gets the names only)
sed '/^>/s/[[:blank:]].*//' "$family" > names_only.fa
kalign -n 1 -i names_only.fa --format fasta -o "$out/kalign.fasta" 2>/dev/null
kalign -n 1 -i names_only.fa --format msf -o "$out/kalign.msf" 2>/dev/null
# muscle: FASTA
muscle -threads 1 -align "$family" -output "$out/muscle.fasta" 2>/dev/null
# Clustal blocks under another program's first line: muscle 3.8 (-clw),
# probcons (-clustalw), kalign (clu), and MSAPROBS's first line by hand
(cd "$work" && apt-get download muscle3 >/dev/null 2>&1 && dpkg -x muscle3_*.deb muscle3)
"$work/muscle3/usr/bin/muscle3" -in "$family" -clw -quiet > "$out/muscle3.aln"
probcons -clustalw "$family" > "$out/probcons.aln" 2>/dev/null
kalign -n 1 -i names_only.fa --format clu -o "$out/kalign.clu" 2>/dev/null
{ echo "MSAPROBS version 0.9.7 multiple sequence alignment"; tail -n +2 "$out/probcons.aln"; } > "$out/msaprobs.aln"
# seqret: PIR of the sequences; MSF, Clustal and FASTA of clustalo's alignment
seqret -auto -sequence "$family" -osformat pir -outseq "$out/seqret.pir"
seqret -auto -sequence "$out/clustalo.fasta" -osformat msf -outseq "$out/seqret.msf"
seqret -auto -sequence "$out/clustalo.fasta" -osformat clustal -outseq "$out/seqret.aln"
seqret -auto -sequence "$out/clustalo.fasta" -osformat fasta -outseq "$out/seqret.fasta"
# Biopython: Clustal, Stockholm and FASTA of clustalo's alignment
"$py" - "$out/clustalo.fasta" "$out" <<'PY'
import sys
from Bio import AlignIO
a = AlignIO.read(sys.argv[1], 'fasta')
for fmt, ext in (('clustal', 'aln'), ('stockholm', 'sto'), ('fasta', 'fasta')):
    AlignIO.write(a, '%s/biopython.%s' % (sys.argv[2], ext), fmt)
PY

# EMBL entries of the DNA family, by seqret and by Biopython
seqret -auto -sequence "$dna" -osformat embl -outseq "$out/seqret.embl"
"$py" - "$dna" "$out/biopython.embl" <<'PY'
import sys
from Bio import SeqIO
records = list(SeqIO.parse(sys.argv[1], 'fasta'))
for r in records:
    r.annotations['molecule_type'] = 'DNA'
SeqIO.write(records, sys.argv[2], 'embl')
PY

# layouts that are not read: PHYLIP, SELEX and a NEXUS DATA block
mkdir -p "$out/unread"
clustalo --threads=1 --force -i "$family" --outfmt=phylip -o "$out/unread/clustalo.phy"
clustalo --threads=1 --force -i "$family" --outfmt=selex -o "$out/unread/clustalo.selex"
"$py" - "$out/clustalo.fasta" "$out/unread/biopython.nex" <<'PY'
import sys
from Bio import AlignIO
a = AlignIO.read(sys.argv[1], 'fasta')
for r in a:
    r.annotations['molecule_type'] = 'protein'
AlignIO.write(a, sys.argv[2], 'nexus')
PY

# what Biopython reads from each file
for f in "$out"/clustalo.* "$out"/mafft.* "$out"/kalign.* "$out"/muscle.* "$out"/muscle3.* "$out"/probcons.* \
  "$out"/msaprobs.* "$out"/seqret.* "$out"/biopython.*; do
  case "$f" in
    *.fasta) fmt=fasta ;;
    *.aln | *.clu) fmt=clustal ;;
    *.msf) fmt=msf ;;
    *.sto) fmt=stockholm ;;
    *.pir) fmt=pir ;;
    *) continue ;;
  esac
  rows="$out/expected/$(basename "$f").rows"
  if ! "$py" "$here/bio_rows.py" "$fmt" "$f" > "$rows" 2>/dev/null; then
    # kalign's MSF header gives the length of the longest sequence as Len:,
    # which Biopython refuses: its rows are those of kalign's FASTA output
    if [[ "$f" == */kalign.msf ]]; then
      "$py" "$here/bio_rows.py" fasta "$out/kalign.fasta" > "$rows"
    else
      echo "Biopython does not read $f" >&2
      rm -f "$rows"
    fi
  fi
done

# what seqret reads from each EMBL file
for f in "$out"/*.embl; do
  seqret -auto -sequence "$f" -osformat fasta -outseq "$work/embl.fa"
  "$py" "$here/bio_rows.py" fasta-seq "$work/embl.fa" > "$out/expected/$(basename "$f").rows"
done

# NBRF of the DNA family by seqret (type code D1 and a title line); the
# files of emboss-test: an NBRF entry, EMBL entries of an alignment (gaps
# among the residues) and the classic entry 2HHB (columns 73-80 hold its
# name and line numbers), of which the coordinates of the first three
# residues of each chain are kept; what seqret reads from each
# (sequence:id, tab, residues)
emboss=/usr/share/EMBOSS/test/data
seqret -auto -sequence "$dna" -osformat nbrf -outseq "$out/seqret.nbrf"
cp "$emboss/dna.nbrf" "$out/emboss_dna.nbrf"
cp "$emboss/dna.m-embl" "$out/emboss_dna.m-embl"
awk '/^(ATOM  |HETATM|ANISOU)/ { if (substr($0, 1, 6) == "HETATM" || substr($0, 23, 4) + 0 > 3) next }
     /^CONECT/ { next } { print }' "$emboss/structure/2hhb.ent" > "$out/emboss_2hhb.ent"
seqret_rows() {
  seqret -auto -sequence "$1" -osformat fasta -outseq stdout |
    awk '/^>/ { if (n) print n "\t" s; n = substr($1, 2); s = ""; next } { s = s $0 } END { print n "\t" s }'
}
for f in seqret.nbrf emboss_dna.nbrf emboss_dna.m-embl; do seqret_rows "$out/$f" > "$out/expected/$f.rows"; done
seqret_rows "pdbseq::$out/emboss_2hhb.ent" > "$out/expected/emboss_2hhb.ent.rows"

# two structures of mustang-testdata (ATOM records alone), and their
# residues as the ATOM records give them (one letter per residue)
mkdir -p "$out/structures"
for f in 1ard 1zaa1; do
  cp "/usr/share/doc/mustang-testdata/examples/pdbs/$f.pdb" "$out/structures/"
  awk -v name="$f" 'BEGIN { split("ALA A ARG R ASN N ASP D CYS C GLN Q GLU E GLY G HIS H ILE I LEU L LYS K MET M " \
                                  "PHE F PRO P SER S THR T TRP W TYR Y VAL V", a, " ")
                            for (i = 1; i <= 40; i += 2) t[a[i]] = a[i + 1] }
    /^ATOM  / { id = substr($0, 22, 6); if (id != last) { last = id; r = substr($0, 18, 3); gsub(/ /, "", r)
                s = s ((r in t) ? t[r] : "X") } }
    END { print name "\t" s }' "$out/structures/$f.pdb"
done > "$out/expected/structures.rows"

# a tiny MrBayes run (mrbayes/tiny.nex): its consensus tree and the trees of
# its first run; tiny.fa holds the sequences of its matrix
mkdir -p "$out/mrbayes"
(cd "$work" && cp "$here/mrbayes/tiny.nex" . && mb tiny.nex > mb.log 2>&1 &&
  cp tiny.nex.con.tre tiny.nex.run1.t "$out/mrbayes/")
awk '/^matrix/ { m = 1; next } /^;/ { m = 0 } m && NF == 2 { print ">" $1 "\n" $2 }' "$here/mrbayes/tiny.nex" \
  > "$out/mrbayes/tiny.fa"
