# blast_aln2fasta_aln.pl [FILE] > FASTA
# Converts a BLAST text report into an aligned FASTA of the query and its
# hits: every hit's residues are laid on the query columns (insertions in
# the hit are left out, unmatched columns are gaps). The rows of a hit with
# several high-scoring pairs are merged into their consensus by the aligner
# itself ("zorvak -other_pg seq_reformat ... +aln2cons +upper"), run from an
# argument vector on a temporary file of the run's folder.
use strict;
use warnings;
use File::Temp qw(tempfile);
# @include input
my ($query, $qlen, @hits, $hit) = ('query', 0);
my $report = join('', zv_input_lines());
$query = $1 if $report =~ /Query=\s*(\S+)/;
if ($report =~ /Query=([^>]*)/) {
  my $head = $1;
  $qlen = $1 || $2 if $head =~ /\((\d+) letters\)|Length\s*=\s*(\d+)/;
}
my %qres;
foreach my $block (split(/\n>/, $report)) {
  my ($id) = $block =~ /^\s*(\S+)/;
  my @pairs;
  # one section per high-scoring pair ("Score =" lines), the whole block when none
  foreach my $section (split(/^(?=\s*Score\s*=)/m, $block)) {
    my @q = $section =~ /^Query:?\s+(\d+)\s+(\S+)\s+\d+/mg;
    my @s = $section =~ /^Sbjct:?\s+\d+\s+(\S+)\s+\d+/mg;
    next unless @s && @q;
    my %row;
    for (my $i = 0; $i < @s; $i++) {
      my ($start, $qseq) = ($q[2 * $i], $q[2 * $i + 1]);
      my $pos = $start - 1;
      for my $k (0 .. length($qseq) - 1) {
        my $c = substr($qseq, $k, 1);
        next if $c eq '-';
        $qres{$pos} = $c;
        $row{$pos} = substr($s[$i], $k, 1) unless exists $row{$pos};
        $pos++;
      }
    }
    push @pairs, \%row;
  }
  push @hits, [$id, \@pairs] if @pairs && $block ne $report;
}
my $len = $qlen || (sort { $b <=> $a } keys %qres)[0] + 1;
print ">$query\n", join('', map { $qres{$_} // 'X' } 0 .. $len - 1), "\n";
my %seen;
foreach my $h (@hits) {
  my $name = $h->[0];
  $name .= '_' . $seen{$name} if $seen{$name}++;
  my @rows = map { my $r = $_; join('', map { $r->{$_} // '-' } 0 .. $len - 1) } @{$h->[1]};
  print ">$name\n", (@rows == 1 ? $rows[0] : consensus(@rows)), "\n";
}

# The consensus of rows of one length, upper case, from the aligner; the
# columns that are gaps in every row stay gaps (the reader drops them).
sub consensus {
  my @full = @_;
  my @kept = grep { my $c = $_; grep { substr($_, $c, 1) ne '-' } @full } 0 .. length($full[0]) - 1;
  return $full[0] unless @kept;
  my @rows = map { my $r = $_; join('', map { substr($r, $_, 1) } @kept) } @full;
  my $dir = $ENV{TMP_4_ZORVAK} && -d $ENV{TMP_4_ZORVAK} ? $ENV{TMP_4_ZORVAK} : undef;
  my ($fh, $file) = tempfile('aln2cons_XXXXXX', ($dir ? (DIR => $dir) : (TMPDIR => 1)), UNLINK => 1);
  print $fh ">r$_\n$rows[$_]\n" for 0 .. $#rows;
  close $fh or zv_input_fail("cannot write $file");
  open(my $p, '-|', 'zorvak', '-other_pg', 'seq_reformat', '-in', $file, '-input', 'fasta_aln', '-action',
       '+aln2cons', '+upper', '-output', 'fasta_aln')
    or zv_input_fail("cannot run zorvak for the consensus of $file");
  my @out = <$p>;
  close $p;
  unlink $file;
  zv_input_fail("zorvak gave no consensus for $file") if $? || @out < 2;
  my $cons = join('', @out[1 .. $#out]);
  $cons =~ s/\s+//g;
  zv_input_fail("zorvak gave a consensus of another length for $file") if length($cons) != @kept;
  my @merged = ('-') x length($full[0]);
  @merged[@kept] = split(//, $cons);
  return join('', @merged);
}
