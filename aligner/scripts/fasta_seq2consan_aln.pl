# fasta_seq2consan_aln.pl -infile=FASTA -outfile=ALN [-matrix=FILE]
# Aligns two RNA sequences with CONSAN (its program sfold) and writes the
# pairwise alignment as FASTA.
use strict;
use warnings;
# @include process_tree
# @include fasta
# @include options
zv_register();
my $in = $opt{infile} || zv_error("fasta_seq2consan_aln.pl: no -infile");
my $out = $opt{outfile} || zv_error("fasta_seq2consan_aln.pl: no -outfile");
my ($names, $seq) = zv_read_fasta($in);
zv_error("fasta_seq2consan_aln.pl: CONSAN aligns exactly two sequences") unless @$names == 2;
zv_need('sfold');
my $dir = $ENV{TMP_4_ZORVAK} || '/tmp';
my ($a, $b) = ("$dir/consan_a.$$.fa", "$dir/consan_b.$$.fa");
zv_write_fasta($a, [$names->[0]], $seq);
zv_write_fasta($b, [$names->[1]], $seq);
my $raw = "$dir/consan.$$.out";
my @cmd = ('sfold');
push @cmd, '-m', $opt{matrix} if $opt{matrix};
my $status = zv_run($raw, @cmd, $a, $b);
unlink $a, $b;
zv_error("fasta_seq2consan_aln.pl: sfold failed") if $status;
# Stockholm-like output: "name  aligned-residues" lines, possibly in blocks
my %aln;
open(my $r, '<', $raw) or zv_error('no CONSAN output');
while (<$r>) {
  next if /^\s*(#|\/\/|$)/;
  my ($n, $s) = split;
  $aln{$n} .= $s if defined $s && exists $seq->{$n};
}
close $r;
unlink $raw;
zv_error("fasta_seq2consan_aln.pl: no alignment in the CONSAN output") unless keys %aln == 2;
open(my $o, '>', $out) or zv_error("cannot write $out");
foreach my $n (@$names) { (my $s = $aln{$n}) =~ tr/./-/; print $o ">$n\n$s\n"; }
close $o;
