#!/usr/bin/env bash
# Test stand-in of CLARK's database build script:
#   builddb.sh DB TAXONOMY custom RANK
# reads the genome list DB/.custom (one FASTA file per line), maps the
# accession of each file's first header (ACC.V ... or gi|N|ref|ACC.V|...)
# to its taxon through TAXONOMY/*.accession2taxid, climbs TAXONOMY/nodes.dmp
# to the rank (0 species, 1 genus, 2 family, 3 order, 4 class, 5 phylum) and
# writes the metafiles .custom.fileToAccssnTaxID, .custom.fileToTaxIDs,
# .custom_rejected, files_excluded.txt and targets.txt in DB.
# A file DB/stand-in.fail makes it print "abort" and fail.
set -euo pipefail
if [ "$#" -eq 0 ]; then
  echo "builddb.sh (test stand-in): builddb.sh <database folder> <taxonomy folder> custom <rank>"
  exit 0
fi
if [ "$#" -ne 4 ] || [ "$3" != "custom" ]; then
  echo "builddb.sh: usage: builddb.sh <database folder> <taxonomy folder> custom <rank>" >&2
  exit 1
fi
db=$1
tax=$2

rank=$4
case "$rank" in
  0) rankname=species ;; 1) rankname=genus ;; 2) rankname=family ;;
  3) rankname=order ;; 4) rankname=class ;; 5) rankname=phylum ;;
  *) echo "builddb.sh: rank must be 0 to 5, not '$rank'" >&2; exit 1 ;;
esac
[ -d "$db" ] || { echo "builddb.sh: no database folder '$db'" >&2; exit 1; }
[ -r "$db/.custom" ] || { echo "builddb.sh: no genome list '$db/.custom'" >&2; exit 1; }
[ -r "$tax/nodes.dmp" ] || { echo "builddb.sh: no '$tax/nodes.dmp'" >&2; exit 1; }
if [ -e "$db/stand-in.fail" ]; then
  echo "abort: the database cannot be built" >&2
  exit 1
fi

# file -> accession of its first header
pairs=$(mktemp)
trap 'rm -f "$pairs"' EXIT
while IFS= read -r file || [ -n "$file" ]; do
  [ -n "$file" ] || continue
  header=$(head -n 1 -- "$file" 2>/dev/null || true)
  id=${header#>}
  id=${id%% *}
  case "$id" in gi\|*) id=$(printf '%s' "$id" | cut -d'|' -f4) ;; esac
  printf '%s\t%s\n' "$file" "$id" >> "$pairs"
done < "$db/.custom"

shopt -s nullglob
maps=("$tax"/*.accession2taxid)
awk -F'\t' -v db="$db" -v rankname="$rankname" '
  FILENAME == ARGV[1] { parent[$1] = $3; rk[$1] = $5; next }   # nodes.dmp, split at tabs
  FILENAME ~ /accession2taxid$/ { taxid[$2] = $3; taxid[$1] = $3; next }
  {
    file = $1; acc = $2; base = acc; sub(/\.[0-9]+$/, "", base)
    t = (acc in taxid) ? taxid[acc] : ((base in taxid) ? taxid[base] : "")
    if (t == "") { print file > (db "/.custom_rejected"); next }
    print file "\t" acc "\t" t > (db "/.custom.fileToAccssnTaxID")
    line = file "\t" t; target = ""; x = t
    for (n = 0; n < 100 && x != "" && x != "1"; n++) {
      if (rk[x] == rankname) target = x
      line = line "\t" x
      x = parent[x]
    }
    print line > (db "/.custom.fileToTaxIDs")
    if (target == "") { print file > (db "/files_excluded.txt"); next }
    print file " " target > (db "/targets.txt")
  }' "$tax/nodes.dmp" "${maps[@]}" "$pairs"
for f in .custom.fileToAccssnTaxID .custom.fileToTaxIDs .custom_rejected files_excluded.txt targets.txt; do
  [ -e "$db/$f" ] || : > "$db/$f"
done
echo "builddb.sh: database built in $db"
