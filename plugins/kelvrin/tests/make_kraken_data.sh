#!/usr/bin/env bash
# Builds a tiny Kraken database and simulated reads of known origin.
#   make_kraken_data.sh OUT [READS_PER_GENOME]
# OUT/db         Kraken database (database.kdb, database.idx, taxonomy/)
# OUT/genomes    the genomes, with accession headers
# OUT/reads      single.fq, pair_1.fq, pair_2.fq and outside.fq (a genome not in the database)
# OUT/truth.tsv  accession and taxon id of each genome in the database
# OUT/workbench  a workbench data folder holding the same taxonomy
# Needs kraken, jellyfish1, art_illumina and the example genomes of
# bowtie2-examples, ssake-examples and artfastqgenerator-examples.
set -euo pipefail
out=${1:?usage: make_kraken_data.sh OUT [READS_PER_GENOME]}
per=${2:-300}

lambda=/usr/share/doc/bowtie2/examples/reference/lambda_virus.fa.gz
herpes=/usr/share/doc/ssake/examples/Herpesvirus_3.60kb.reference.fa.gz
human=/usr/share/doc/artfastqgenerator/examples/miniReference.fasta.gz
for f in "$lambda" "$herpes" "$human"; do
  [ -r "$f" ] || { echo "make_kraken_data: missing $f" >&2; exit 1; }
done
for p in kraken-build art_illumina jellyfish1; do
  command -v "$p" >/dev/null || { echo "make_kraken_data: $p not installed" >&2; exit 1; }
done

rm -rf "$out"
mkdir -p "$out/genomes" "$out/reads" "$out/db/taxonomy"

# One record per genome, with an accession as its id.
# $1 source, $2 accession, $3 description, $4 index of the record to take (1-based)
take() {
  zcat "$1" | awk -v acc="$2" -v desc="$3" -v want="$4" '
    /^>/ { n++; if (n == want) print ">" acc " " desc; next }
    n == want { print }'
}
take "$lambda" NC_001416.1 "Enterobacteria phage lambda" 1 > "$out/genomes/lambda.fa"
take "$herpes" NC_001348.1 "Human alphaherpesvirus 3 (41500-101500)" 1 > "$out/genomes/herpes.fa"
take "$human" NC_000001.11 "Homo sapiens chromosome 1 (first 100 kb)" 1 > "$out/genomes/human1.fa"
take "$human" NC_000002.12 "Homo sapiens chromosome 2 (first 100 kb)" 2 > "$out/genomes/human2.fa"

# Hand-made taxonomy: root, cellular organisms, Eukaryota > Homo > sapiens,
# Viruses > Siphoviridae > lambda, Viruses > Herpesviridae > VZV.
tab=$'\t|\t'
{
  printf '1%s1%sno rank%s\t|\n' "$tab" "$tab" "$tab"
  printf '131567%s1%sno rank%s\t|\n' "$tab" "$tab" "$tab"
  printf '2759%s131567%ssuperkingdom%s\t|\n' "$tab" "$tab" "$tab"
  printf '9605%s2759%sgenus%s\t|\n' "$tab" "$tab" "$tab"
  printf '9606%s9605%sspecies%s\t|\n' "$tab" "$tab" "$tab"
  printf '10239%s1%ssuperkingdom%s\t|\n' "$tab" "$tab" "$tab"
  printf '10699%s10239%sfamily%s\t|\n' "$tab" "$tab" "$tab"
  printf '10710%s10699%sspecies%s\t|\n' "$tab" "$tab" "$tab"
  printf '10292%s10239%sfamily%s\t|\n' "$tab" "$tab" "$tab"
  printf '10335%s10292%sspecies%s\t|\n' "$tab" "$tab" "$tab"
} > "$out/db/taxonomy/nodes.dmp"
{
  printf '1%sroot%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '131567%scellular organisms%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '2759%sEukaryota%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '9605%sHomo%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '9606%sHomo sapiens%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '9606%shuman%s%sgenbank common name\t|\n' "$tab" "$tab" "$tab"
  printf '10239%sViruses%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '10699%sSiphoviridae%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '10710%sEscherichia virus Lambda%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '10292%sHerpesviridae%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
  printf '10335%sHuman alphaherpesvirus 3%s%sscientific name\t|\n' "$tab" "$tab" "$tab"
} > "$out/db/taxonomy/names.dmp"

# Accession to taxon map in the layout kraken-build reads (header line first).
printf 'NC_001416\t10710\nNC_001348\t10335\nNC_000001\t9606\n' > "$out/truth.tsv"
{
  printf 'accession\taccession.version\ttaxid\tgi\n'
  printf 'NC_001416\tNC_001416.1\t10710\t9626243\n'
  printf 'NC_001348\tNC_001348.1\t10335\t9625875\n'
  printf 'NC_000001\tNC_000001.11\t9606\t568815597\n'
  printf 'NC_000002\tNC_000002.12\t9606\t568815596\n'
} > "$out/db/taxonomy/nucl_gb.accession2taxid"

log="$out/build.log"
for g in lambda herpes human1; do
  kraken-build --db "$out/db" --add-to-library "$out/genomes/$g.fa" >>"$log" 2>&1
done
# A small minimizer keeps database.idx small (k = 31: jellyfish 1 fails on
# some smaller k).
kraken-build --db "$out/db" --build --kmer-len 31 --minimizer-len 11 \
  --jellyfish-hash-size 2M --threads 2 >>"$log" 2>&1 \
  || { cat "$log" >&2; exit 1; }
mkdir -p "$out/workbench/ngs_classification/taxonomy"
cp "$out/db/taxonomy/nodes.dmp" "$out/db/taxonomy/names.dmp" "$out/workbench/ngs_classification/taxonomy/"
# Keep only what classification needs.
rm -rf "$out/db/library" "$out/db/database.jdb" "$out/db/taxonomy/prelim_map.txt" \
  "$out/db/accmap_file.tmp"

# Reads of known origin: ART names each read after its genome's accession.
sim() { # genome, prefix, extra options
  art_illumina -ss HS20 -i "$out/genomes/$1.fa" -l 100 -c "$per" -rs 7 -na -q \
    -o "$out/reads/$2" "${@:3}" >>"$log" 2>&1
}
: > "$out/reads/single.fq"; : > "$out/reads/pair_1.fq"; : > "$out/reads/pair_2.fq"
for g in lambda herpes human1; do
  sim "$g" "s_$g"
  cat "$out/reads/s_$g.fq" >> "$out/reads/single.fq"
  sim "$g" "p_$g" -p -m 300 -s 20
  cat "$out/reads/p_${g}1.fq" >> "$out/reads/pair_1.fq"
  cat "$out/reads/p_${g}2.fq" >> "$out/reads/pair_2.fq"
done
sim human2 outside
rm -f "$out"/reads/s_* "$out"/reads/p_*
echo "make_kraken_data: database and reads in $out"
