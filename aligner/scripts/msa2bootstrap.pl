# msa2bootstrap.pl -i FILE -input seq|aln|dmat|tree|tree_list [-n REPLICATES] -o TREE
# Bootstrap trees and their consensus. Sequences are first aligned with
# zorvak; alignments are resampled with seqboot, turned into distances with
# protdist (or dnadist for nucleotides), into trees with neighbor, and the
# trees into their consensus with consense (PHYLIP programs, run with their
# menu answers on the standard input; through Debian's "phylip" wrapper when
# only that is on the path). A distance matrix gives one tree; a tree list
# gives its consensus.
use strict;
use warnings;
# @include process_tree
# @include fasta
# @include options
zv_register();
my $in = $opt{i} or zv_error("msa2bootstrap.pl: no input (-i)");
my $kind = $opt{input} || 'aln';
my $n = $opt{n} || 100;
my $out = $opt{o} || 'bootstrap.dnd';
my $dir = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/msa2bootstrap.$$";
mkdir $dir or zv_error("msa2bootstrap.pl: cannot create $dir");
sub on_path {
  my ($program) = @_;
  foreach my $d (split(/:/, $ENV{PATH} || '')) { return 1 if $d ne '' && -x "$d/$program" && !-d "$d/$program"; }
  return 0;
}
sub phylip {
  my ($program, $menu) = @_;
  my @cmd = ($program);
  if (!on_path($program)) {
    zv_need('phylip') unless on_path('phylip');
    @cmd = ('phylip', $program);
  }
  open(my $fh, '>', "$dir/menu") or zv_error("cannot write the menu answers");
  print $fh $menu;
  close $fh;
  zv_error("msa2bootstrap.pl: $program failed") if zv_run_io($dir, "$dir/menu", undef, @cmd);
}
sub move_to { my ($from, $to) = @_; rename("$dir/$from", "$dir/$to") or zv_error("msa2bootstrap.pl: no $from"); }
if ($kind eq 'seq') {
  zv_need('zorvak');
  zv_run(undef, 'zorvak', "-in=$in", "-outfile=$dir/aln", '-output=fasta_aln', '-quiet') == 0 or zv_error("alignment failed");
  $in = "$dir/aln";
  $kind = 'aln';
}
if ($kind eq 'aln') {
  my ($names, $seq) = zv_read_fasta($in);
  my $len = length($seq->{ $names->[0] } // '');
  open(my $ph, '>', "$dir/infile") or zv_error("cannot write infile");
  printf $ph " %d %d\n", scalar(@$names), $len;
  foreach my $i (0 .. $#$names) { printf $ph "S%-9d%s\n", $i, $seq->{ $names->[$i] }; }
  close $ph;
  my $dna = join('', values %$seq) =~ /^[ACGTUN\-.]*$/i;
  phylip('seqboot', "R\n$n\nY\n" . (2 * int(rand(10000)) + 1) . "\n");
  move_to('outfile', 'infile');
  phylip($dna ? 'dnadist' : 'protdist', "M\nD\n$n\nY\n");
  move_to('outfile', 'infile');
  phylip('neighbor', "M\n$n\n" . (2 * int(rand(10000)) + 1) . "\nY\n");
  move_to('outtree', 'intree');
  unlink "$dir/outfile";
  phylip('consense', "Y\n");
  # back to the sequence names
  open(my $t, '<', "$dir/outtree") or zv_error("no consensus tree");
  local $/;
  my $tree = <$t>;
  close $t;
  $tree =~ s/S(\d+)(?=[:,)])/$names->[$1]/g;
  open(my $o, '>', $out) or zv_error("cannot write $out");
  print $o $tree;
  close $o;
} elsif ($kind eq 'dmat') {
  system('cp', $in, "$dir/infile") == 0 or zv_error("cannot copy $in");
  phylip('neighbor', "Y\n");
  system('cp', "$dir/outtree", $out) == 0 or zv_error("no tree");
} elsif ($kind eq 'tree_list' || $kind eq 'tree') {
  system('cp', $in, "$dir/intree") == 0 or zv_error("cannot copy $in");
  phylip('consense', "Y\n");
  system('cp', "$dir/outtree", $out) == 0 or zv_error("no consensus tree");
} else {
  zv_error("msa2bootstrap.pl: unknown input kind $kind");
}
unlink glob("$dir/*");
rmdir $dir;
