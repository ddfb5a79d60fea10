#!/usr/bin/env python3
"""Test stand-in of metaphlan2.py 2.6, for python 3.

Takes the command line the MetaPhlAn2 plug-in builds:
  metaphlan2.py READS[,READS2] --nproc N -t TYPE [--tax_lev L|--nreads N|--pres_th N]
                --tmp_dir D --input_type fasta|fastq --bowtie2out B
                --mpa_pkl DB/NAME.pkl --bowtie2db DB -o OUT
checks every option, the input files and their type, the .pkl file (a
bz2-compressed pickle: {"markers": {marker: {"clade", "taxon", "len"}}}) and
the Bowtie2 index DB/NAME.*.bt2 beside it, maps the reads with the real
bowtie2 found on PATH, and writes B (read<TAB>marker per mapped read) and OUT
(the chosen analysis). Both files appear only when the whole run succeeded.
With MPA_STAND_IN_NO_NUMPY set it fails as python does without numpy.
"""
import os
import sys

if os.environ.get("MPA_STAND_IN_NO_NUMPY"):
    sys.stderr.write("Traceback (most recent call last):\n"
                     '  File "metaphlan2.py", line 40, in <module>\n'
                     "    import numpy as np\n"
                     "ImportError: No module named numpy\n")
    sys.exit(1)

import argparse
import bz2
import pickle
import shutil
import subprocess
import tempfile
from collections import OrderedDict

VERSION = "2.6.0"
DATE = "19 August 2016"
TYPES = ["rel_ab", "rel_ab_w_read_stats", "reads_map", "clade_profiles", "marker_ab_table", "marker_pres_table"]
LEVELS = ["a", "k", "p", "c", "o", "f", "g", "s"]


def fail(text):
    sys.stderr.write("ERROR: %s\n" % text)
    sys.exit(1)


def parse_arguments():
    p = argparse.ArgumentParser(prog="metaphlan2.py")
    p.add_argument("inp", nargs="?")
    p.add_argument("--version", action="version", version="MetaPhlAn version %s (%s)" % (VERSION, DATE))
    p.add_argument("--mpa_pkl", required=True)
    p.add_argument("--bowtie2db", required=True)
    p.add_argument("--input_type", required=True, choices=["fasta", "fastq", "multifasta", "multifastq"])
    p.add_argument("--bowtie2out", required=True)
    p.add_argument("--nproc", type=int, default=4)
    p.add_argument("-t", dest="analysis_type", choices=TYPES, default="rel_ab")
    p.add_argument("--tax_lev", choices=LEVELS, default="a")
    p.add_argument("--nreads", type=int)
    p.add_argument("--pres_th", type=int, default=1)
    p.add_argument("--tmp_dir", required=True)
    p.add_argument("-o", dest="output_file", required=True)
    args = p.parse_args()
    if not args.inp:
        fail("no input file")
    if args.nproc < 1:
        fail("--nproc must be at least 1")
    if args.nreads is not None and args.nreads < 1:
        fail("--nreads must be at least 1")
    if args.pres_th < 0:
        fail("--pres_th must not be negative")
    return args


def load_markers(pkl):
    try:
        with bz2.open(pkl, "rb") as f:
            markers = pickle.load(f)["markers"]
    except (OSError, EOFError, KeyError, TypeError, pickle.UnpicklingError) as e:
        fail("cannot read the database file '%s': %s" % (pkl, e))
    return markers


def index_base(args):
    if not os.path.isdir(args.bowtie2db):
        fail("the database folder '%s' does not exist" % args.bowtie2db)
    name = os.path.basename(args.mpa_pkl)
    base = os.path.join(args.bowtie2db, name[:-len(".pkl")] if name.lower().endswith(".pkl") else name)
    for suffix in (".1.bt2", ".2.bt2", ".3.bt2", ".4.bt2", ".rev.1.bt2", ".rev.2.bt2"):
        if not os.path.isfile(base + suffix):
            fail("the Bowtie2 index file '%s' is missing" % (base + suffix))
    return base


def map_reads(args, files, base, tmp):
    """Runs bowtie2 on all reads; returns the read count and (read, marker) pairs."""
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "utils"))
    try:
        import read_fastx
    except ImportError:
        fail("the reads helper utils/read_fastx.py is missing")
    bowtie2 = shutil.which("bowtie2")
    if bowtie2 is None:
        fail("bowtie2 is not found on PATH")
    fasta = args.input_type in ("fasta", "multifasta")
    reads = os.path.join(tmp, "reads.fa" if fasta else "reads.fq")
    sam = os.path.join(tmp, "mapped.sam")
    count = 0
    try:
        with open(reads, "w") as out:
            for rec in read_fastx.read_records(files, args.input_type):
                read_fastx.write_record(out, rec)
                count += 1
    except read_fastx.FormatError as e:
        fail("%s (expected --input_type %s)" % (e, args.input_type))
    except OSError as e:
        fail("cannot read the input: %s" % e)
    command = [bowtie2, "--quiet", "--no-unal", "--very-sensitive", "--reorder", "-p", str(args.nproc),
               "-x", base, "-U", reads, "-S", sam]
    if fasta:
        command.append("-f")
    run = subprocess.run(command, stdout=subprocess.PIPE, stderr=subprocess.PIPE, universal_newlines=True)
    if run.returncode != 0:
        sys.stderr.write(run.stderr)
        fail("bowtie2 failed with code %d" % run.returncode)
    hits = []
    with open(sam) as f:
        for line in f:
            if line.startswith("@"):
                continue
            fields = line.split("\t")
            if len(fields) > 2 and not int(fields[1]) & 4:
                hits.append((fields[0], fields[2]))
    return count, hits


def analyse(args, markers, count, hits):
    """The lines of the output file for the analysis type."""
    marker_hits = OrderedDict((m, 0) for m in sorted(markers))
    for _, marker in hits:
        if marker not in marker_hits:
            fail("the index holds marker '%s' that the database file lacks" % marker)
        marker_hits[marker] += 1
    abundance = {m: marker_hits[m] * 1000.0 / max(1, markers[m]["len"]) for m in marker_hits}
    t = args.analysis_type
    if t == "reads_map":
        return ["#read_id\t#clade_name"] + ["%s\t%s" % (r, markers[m]["taxon"]) for r, m in hits]
    if t == "marker_ab_table":
        scale = 1000000.0 / args.nreads if args.nreads else 1.0
        return ["#SampleID\tMetaphlan2_Analysis"] + ["%s\t%.5f" % (m, a * scale) for m, a in abundance.items() if a > 0]
    if t == "marker_pres_table":
        return ["#SampleID\tMetaphlan2_Analysis"] + [m for m, n in marker_hits.items() if n >= args.pres_th]
    taxa = OrderedDict()
    for m in marker_hits:
        taxa.setdefault(markers[m]["taxon"], []).append(m)
    if t == "clade_profiles":
        lines = []
        for taxon, ms in taxa.items():
            if any(marker_hits[m] for m in ms):
                lines.append("#" + taxon)
                lines += ["%s\t%.5f" % (m, abundance[m]) for m in ms]
        return lines
    # relative abundance: the mean marker abundance of each taxon, summed up its lineage
    clade_ab, clade_reads = OrderedDict(), {}
    for taxon, ms in taxa.items():
        value = sum(abundance[m] for m in ms) / len(ms)
        reads = sum(marker_hits[m] for m in ms)
        parts = taxon.split("|")
        for i in range(1, len(parts) + 1):
            clade = "|".join(parts[:i])
            clade_ab[clade] = clade_ab.get(clade, 0.0) + value
            clade_reads[clade] = clade_reads.get(clade, 0) + reads
    lines = ["#SampleID\tMetaphlan2_Analysis"]
    if t == "rel_ab_w_read_stats":
        lines.append("#clade_name\trelative_abundance\testimated_number_of_reads_from_the_clade\t#total_reads=%d" % count)
    for level in range(1, 8):
        at_level = [(c, a) for c, a in clade_ab.items() if c.count("|") == level - 1 and a > 0]
        if args.tax_lev != "a" and LEVELS[level] != args.tax_lev:
            continue
        total = sum(a for _, a in at_level)
        for clade, a in sorted(at_level, key=lambda ca: (-ca[1], ca[0])):
            line = "%s\t%.5f" % (clade, 100.0 * a / total)
            if t == "rel_ab_w_read_stats":
                line += "\t%d" % clade_reads[clade]
            lines.append(line)
    return lines


def main():
    args = parse_arguments()
    files = args.inp.split(",")
    for path in files:
        if not os.path.isfile(path) or not os.access(path, os.R_OK):
            fail("cannot read the input file '%s'" % path)
    if not os.path.isfile(args.mpa_pkl):
        fail("the database file '%s' does not exist" % args.mpa_pkl)
    markers = load_markers(args.mpa_pkl)
    base = index_base(args)
    if not os.path.isdir(args.tmp_dir):
        fail("the temporary folder '%s' does not exist" % args.tmp_dir)
    if os.path.exists(args.bowtie2out):
        fail("BowTie2 output file detected: %s. Please use it as input or remove it if you want to re-perform "
             "the BowTie2 run." % args.bowtie2out)
    for out in (args.bowtie2out, args.output_file):
        if not os.path.isdir(os.path.dirname(os.path.abspath(out))):
            fail("the folder of the output file '%s' does not exist" % out)

    tmp = tempfile.mkdtemp(prefix="mpa_", dir=args.tmp_dir)
    try:
        count, hits = map_reads(args, files, base, tmp)
        lines = analyse(args, markers, count, hits)
        staged = []
        for out, text in ((args.bowtie2out, "".join("%s\t%s\n" % h for h in hits)),
                          (args.output_file, "".join(l + "\n" for l in lines))):
            part = os.path.join(tmp, "out%d" % len(staged))
            with open(part, "w") as f:
                f.write(text)
            staged.append((part, out))
        for part, out in staged:
            shutil.move(part, out)
    finally:
        shutil.rmtree(tmp, ignore_errors=True)


if __name__ == "__main__":
    main()
