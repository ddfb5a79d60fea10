#!/usr/bin/python3
"""End-to-end runs of "zorvak -other_pg qarex|irmsd|trmsd" on generated chains.

The expected iRMSD figures are computed here with numpy from the coordinates
as written in the PDB files (three decimals), and the rigid copies are
checked with a Kabsch superposition."""
import os
import re
import shutil
import subprocess
import sys
import tempfile
import unittest

import numpy as np

ZORVAK = None
STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "data", "vemlor_standin")
THREE = {"A": "ALA", "C": "CYS", "D": "ASP", "E": "GLU", "F": "PHE", "G": "GLY", "H": "HIS", "I": "ILE",
         "K": "LYS", "L": "LEU", "M": "MET", "N": "ASN", "P": "PRO", "Q": "GLN", "R": "ARG", "S": "SER",
         "T": "THR", "V": "VAL", "W": "TRP", "Y": "TYR"}
SEQ = "MKTAYIAKQRQISFVKSHFSRQLEERLGLI"


def coil(n):
    """Alpha-carbons of a flat, wide coil: 3.8 A steps, turns 5.4 A apart."""
    a = np.radians(40.0) * np.arange(n)
    return np.stack([5.5 * np.cos(a), 5.5 * np.sin(a), 0.6 * np.arange(n)], axis=1)


def rigid_move(p):
    q, _ = np.linalg.qr(np.array([[0.3, -1.2, 0.5], [0.9, 0.4, -0.7], [-0.2, 0.8, 1.1]]))
    return p @ q.T + np.array([12.5, -4.25, 7.0])


def perturbed(p, d, seed):
    return p + np.random.default_rng(seed).uniform(-d, d, p.shape)


def as_written(p):
    return np.round(p, 3)


def kabsch_rmsd(p, q):
    p0, q0 = p - p.mean(axis=0), q - q.mean(axis=0)
    u, _, vt = np.linalg.svd(p0.T @ q0)
    d = np.sign(np.linalg.det(u @ vt))
    r = u @ np.diag([1.0, 1.0, d]) @ vt
    return float(np.sqrt(((p0 @ r - q0) ** 2).sum(axis=1).mean()))


def pair_irmsd(p, q, excluded=6, radius=10.0, threshold=1.0):
    """Pairwise iRMSD and QAREX of two chains aligned residue for residue."""
    dp = np.linalg.norm(p[:, None] - p[None], axis=2)
    dq = np.linalg.norm(q[:, None] - q[None], axis=2)
    total, evaluated, correct = 0.0, 0, 0
    n = len(p)
    for r in range(n):
        idx = [l for l in range(n) if abs(l - r) > excluded and dp[r, l] < radius and dq[r, l] < radius]
        if not idx:
            continue
        delta = np.abs(dp[r, idx] - dq[r, idx])
        total += float(np.sqrt((delta ** 2).mean()))
        evaluated += 1
        correct += 100.0 * (delta < threshold).sum() / len(idx) > 70
    return total / evaluated, 100.0 * correct / evaluated


class Run(unittest.TestCase):
    def setUp(self):
        self.dir = tempfile.mkdtemp(prefix="zv_qarex_cli.")
        for sub in ("home", "tmp", "work"):
            os.mkdir(os.path.join(self.dir, sub))
        self.work = os.path.join(self.dir, "work")

    def tearDown(self):
        shutil.rmtree(self.dir, ignore_errors=True)

    def pdb(self, name, points, seq=SEQ):
        lines = ["HEADER    GENERATED CHAIN                         01-JAN-00   1ZVS"]
        for i, (c, (x, y, z)) in enumerate(zip(seq, points)):
            lines.append("ATOM  %5d  CA  %3s A%4d    %8.3f%8.3f%8.3f  1.00  0.00           C" %
                         (i + 1, THREE[c], i + 1, x, y, z))
        with open(os.path.join(self.work, name + ".pdb"), "w") as f:
            f.write("\n".join(lines + ["END", ""]))

    def aln(self, name, rows):
        with open(os.path.join(self.work, name), "w") as f:
            for n, s in rows:
                f.write(">%s\n%s\n" % (n, s))

    def run_zorvak(self, *args, path_extra=None):
        env = {k: v for k, v in os.environ.items() if k.startswith(("ASAN_", "LSAN_", "UBSAN_"))}
        path = os.environ.get("PATH", "/usr/bin:/bin") + ":/usr/lib/phylip/bin"
        if path_extra:
            path = path_extra + ":" + path
        env.update({"HOME": os.path.join(self.dir, "home"), "TMP_4_ZORVAK": os.path.join(self.dir, "tmp") + "/",
                    "PATH": path})
        return subprocess.run([ZORVAK, "-other_pg"] + list(args), cwd=self.work, env=env, capture_output=True,
                              text=True, timeout=300)

    def figure(self, text, label):
        m = re.search(r"\tPAIRWISE %s:\s+(-?[0-9.]+)" % label, text)
        self.assertIsNotNone(m, text)
        return float(m.group(1))

    def test_identical_and_rigidly_moved_chains(self):
        p = coil(30)
        self.assertLess(kabsch_rmsd(p, rigid_move(p)), 0.0005)
        for name, q in (("same", p), ("moved", rigid_move(p))):
            self.pdb("ref", p)
            self.pdb(name, q)
            self.aln(name + ".fa", [("ref", SEQ), (name, SEQ)])
            r = self.run_zorvak("qarex", "-aln", name + ".fa")
            self.assertEqual(r.returncode, 0, r.stderr)
            self.assertTrue(r.stdout.startswith("\nQAREX_RESULT_FORMAT_02\n"), r.stdout)
            self.assertEqual(self.figure(r.stdout, "iRMSD"), 0.0)
            self.assertEqual(self.figure(r.stdout, "QAREX"), 100.0)
            self.assertIn("\tTOTAL     NiRMSD:      0.00 Angs", r.stdout)

    def test_perturbed_chain_matches_the_definition(self):
        p, q = coil(30), perturbed(coil(30), 0.8, 11)
        self.pdb("ref", p)
        self.pdb("noisy", q)
        self.aln("noisy.fa", [("ref", SEQ), ("noisy", SEQ)])
        r = self.run_zorvak("irmsd", "-aln", "noisy.fa", "-qarex_outfile", "default")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.work, "noisy.qarex_result")) as f:
            report = f.read()
        irmsd, qarex = pair_irmsd(as_written(p), as_written(q))
        self.assertAlmostEqual(self.figure(report, "iRMSD"), irmsd, delta=0.006)
        self.assertAlmostEqual(self.figure(report, "QAREX"), qarex, delta=0.006)
        # the superposition sees the same noise from outside
        self.assertGreater(kabsch_rmsd(as_written(p), as_written(q)), 0.1)

    def test_one_structure_is_not_enough(self):
        self.pdb("ref", coil(30))
        self.aln("one.fa", [("ref", SEQ), ("nostruct", SEQ)])
        r = self.run_zorvak("qarex", "-aln", "one.fa")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("Your Alignment Does Not Contain Enough Sequences With a known Structure", r.stdout)
        self.assertIn("[FATAL:ZORVAK]\n", r.stdout)

    def test_drmsd(self):
        p = coil(30)
        self.pdb("ref", p)
        self.pdb("moved", rigid_move(p))
        self.aln("d.fa", [("ref", SEQ), ("moved", SEQ)])
        r = self.run_zorvak("qarex", "-aln", "d.fa", "-mode", "drmsd")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "DRMSD: 100.00% MaxDistance: 10.00 +/- 0.10\n")

    def test_trmsd_writes_the_tree_files(self):
        p = coil(30)
        chains = {"ref": p, "moved": rigid_move(p), "noisyA": perturbed(p, 0.8, 3), "noisyB": perturbed(p, 1.6, 4)}
        for n, c in chains.items():
            self.pdb(n, c)
        self.aln("t.fa", [(n, SEQ) for n in chains])
        r = self.run_zorvak("trmsd", "-aln", "t.fa", "-run_name", "run")
        self.assertEqual(r.returncode, 0, r.stderr)
        with open(os.path.join(self.work, "run.struc_tree.list")) as f:
            listing = f.read()
        self.assertEqual(listing.count(">Tree_"), 30, listing)
        self.assertIn("\n>Tree_1 Column\n(", listing)
        with open(os.path.join(self.work, "run.struc_tree.consensus")) as f:
            consensus = f.read()
        for name in chains:
            self.assertIn(name, consensus)
        self.assertTrue(os.path.exists(os.path.join(self.work, "run.struc_tree.consense_output")), r.stderr)
        self.assertIn("Number of usable positions: 30 [100.00 %]", r.stderr)
        self.assertIn("File Type= Tree            Format= newick          Name= run.struc_tree.consensus", r.stderr)
        self.assertIn("File Type= Colored MSA     Format= score_html      Name= run.struc_tree.html", r.stderr)
        with open(os.path.join(self.work, "run.struc_tree.html")) as f:
            html = f.read()
        self.assertTrue(html.startswith("<html>"), html[:200])
        for name in chains:
            self.assertIn(name, html)

    def test_msa2tree_mode_of_qarex(self):
        p = coil(30)
        chains = {"ref": p, "moved": rigid_move(p), "noisy": perturbed(p, 1.2, 5)}
        for n, c in chains.items():
            self.pdb(n, c)
        self.aln("m.fa", [(n, SEQ) for n in chains])
        r = self.run_zorvak("qarex", "-aln", "m.fa", "-mode", "msa2tree", "-run_name", "m")
        self.assertEqual(r.returncode, 0, r.stderr)
        for suffix in ("list", "consensus", "html"):
            self.assertTrue(os.path.getsize(os.path.join(self.work, "m.struc_tree." + suffix)) > 0, suffix)

    def test_vemlor_hand_over(self):
        p = coil(30)
        self.pdb("ref", p)
        self.pdb("moved", rigid_move(p))
        self.aln("v.fa", [("ref", SEQ), ("moved", SEQ)])
        r = self.run_zorvak("vemlor", "-aln", "v.fa", path_extra=STANDIN)
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("\n\nVEMLOR out:\nvemlor -a v.fa -c ", r.stdout)
        # the mode needs the program: missing or failing, the run fails
        r = self.run_zorvak("vemlor", "-aln", "v.fa")
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("vemlor could not be started: it is not installed or not on the PATH", r.stderr)
        failing = os.path.join(self.dir, "failing")
        os.mkdir(failing)
        with open(os.path.join(failing, "vemlor"), "w") as f:
            f.write("#!/bin/sh\nexit 3\n")
        os.chmod(os.path.join(failing, "vemlor"), 0o755)
        r = self.run_zorvak("vemlor", "-aln", "v.fa", path_extra=failing)
        self.assertEqual(r.returncode, 1, r.stderr)
        self.assertIn("vemlor ended with status 3", r.stderr)

    def test_alignment_outputs_are_named_after_the_run(self):
        p = coil(30)
        self.pdb("ref", p)
        self.pdb("noisy", perturbed(p, 1.2, 6))
        self.aln("o.fa", [("ref", SEQ), ("noisy", SEQ)])
        # "-outfile default": the alignment's name; the iRMSD colours and graph
        r = self.run_zorvak("qarex", "-aln", "o.fa", "-outfile", "default", "-output", "score_ascii", "fasta_aln",
                            "-color_mode", "irmsd", "-irmsd_graph", "1", "-filter_aln", "1")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertIn("\nIRMSD_GRAPH        ref      noisy ALN: MM iRMSD: ", r.stdout)
        for fmt in ("score_ascii", "fasta_aln"):
            self.assertIn("Format= %-15s Name= o.%s\n" % (fmt, fmt), r.stderr)
        with open(os.path.join(self.work, "o.score_ascii")) as f:
            ascii = f.read()
        self.assertIn("\n# iRMSD Evaluation:\n# Sequence score: NiRMSD (Angstrom*10)\n", ascii)
        # colours of the residues: 9 - the iRMSD in eighths of the largest
        self.assertTrue(ascii.endswith("\nSCORE=8\n*\n BAD AVG GOOD\n*\nref     :   8\nnoisy   :   8\n        :   0\n\n"
                                       "ref     657562314565353443545773554457\n"
                                       "noisy   657562314565353443545773554457\n"
                                       "        ------------------------------\n\n\n\n\n\n"), ascii)
        with open(os.path.join(self.work, "o.fasta_aln")) as f:
            self.assertEqual(f.read(), ">ref\n%s\n>noisy\n%s\n" % (SEQ.lower(), SEQ.lower()))
        # a name of its own, and the standard output after the report
        r = self.run_zorvak("qarex", "-aln", "o.fa", "-outfile", "res", "-output", "score_ascii")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(os.path.exists(os.path.join(self.work, "res.score_ascii")))
        r = self.run_zorvak("qarex", "-aln", "o.fa", "-outfile", "stdout", "-output", "fasta_aln")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertTrue(r.stdout.startswith("\nQAREX_RESULT_FORMAT_02\n"), r.stdout)
        self.assertTrue(r.stdout.endswith("\n>ref\n%s\n>noisy\n%s\n" % (SEQ.lower(), SEQ.lower())), r.stdout)

    def test_parameter_file_and_bad_options(self):
        p = coil(30)
        self.pdb("ref", p)
        self.pdb("moved", rigid_move(p))
        self.aln("p.fa", [("ref", SEQ), ("moved", SEQ)])
        with open(os.path.join(self.work, "params"), "w") as f:
            # a setting beyond the first 10,000 characters still counts
            f.write("-mode=drmsd\n" + " " * 12000 + "\n-maximum_ratio=0.2\n")
        r = self.run_zorvak("qarex", "-aln", "p.fa", "-parameters", "params")
        self.assertEqual(r.returncode, 0, r.stderr)
        self.assertEqual(r.stdout, "DRMSD: 100.00% MaxDistance: 10.00 +/- 0.20\n")
        r = self.run_zorvak("qarex", "-aln", "p.fa", "-blast", "x", "-blast_server", "EBI")
        self.assertNotEqual(r.returncode, 0)
        r = self.run_zorvak("qarex", "-aln", "p.fa", "-filter", "2")
        self.assertNotEqual(r.returncode, 0)


if __name__ == "__main__":
    ZORVAK = os.path.abspath(sys.argv.pop(1))
    unittest.main()
