# blast_aln2fasta_aln.pl [FILE] > FASTA
# Converts a BLAST text report into an aligned FASTA of the query and its
# hits. Two layouts are read:
# - query-anchored (blastp -outfmt 4 and the like): the hit names come from
#   the list under "Sequences producing significant alignments"; the blocks
#   hold a query line (QUERY, "1_n" or "Query_n") and one line per
#   high-scoring pair, name, start, residues and end. A line's residues are
#   the columns of the query line's residues (blanks are gaps), so a pair
#   that starts or ends inside a block keeps its place. Only the first query
#   of a report is read.
# - pairwise ("Query:"/"Sbjct:" lines under each ">" hit): every hit's
#   residues are laid on the query columns (insertions in the hit are left
#   out, unmatched columns are gaps).
# The rows of a hit with several high-scoring pairs are merged into their
# consensus by the aligner itself ("zorvak -other_pg seq_reformat ...
# +aln2cons +upper"), run from an argument vector on a temporary file of
# the run's folder: the program that runs the script, named by
# ZORVAK_4_ZORVAK, or zorvak on the search path when the script runs alone.
use strict;
use warnings;
use File::Temp qw(tempfile);
# @include input
my $report = join('', zv_input_lines());
if ($report =~ /^\s*Sbjct/m) { pairwise($report); }
else { anchored($report); }

# The query-anchored layout.
sub anchored {
  my ($text) = @_;
  my ($query, @list, $in_list, $qrow) = ('query');
  my (@rows, %row, %seen, @names);  # pair rows in order of appearance: [line name, residues]
  my ($qcol, $qwidth, %in_block);
  foreach my $full (split(/\r?\n/, $text)) {
    (my $line = $full) =~ s/^pdb\|//;  # columns are read on the full line
    if ($line =~ /^\s*Query=\s*(\S+)/) {
      last if defined $qrow || @list;  # the report of the next query
      $query = $1;
      next;
    }
    if ($line =~ /Sequences producing significant alignments/) { $in_list = 1; next; }
    if ($in_list && !defined $qrow && $line =~ /^(\S+)\s.*\s\d+(?:\.\d+)?\s+(\S+)\s*$/ && evalue($2)) {
      (my $hit = $1) =~ tr/|/_/;
      $hit =~ s/_$//;
      push @list, $hit;
      next;
    }
    my ($name, $rest) = $line =~ /^(\S+)\s+\d+(\s+\S.*)$/ or next;
    if ($name eq 'QUERY' || $name =~ /^(?:1|Query)_\d+$/) {
      my ($residues) = $rest =~ /^\s+([A-Za-z-]+)\s+\d+\s*$/ or next;
      $qcol = length($full) - length($rest) + index($rest, $residues);
      $qwidth = length($residues);
      $qrow //= '';
      $_->[1] .= '-' x (length($qrow) - length($_->[1])) foreach @rows;
      $qrow .= uc($residues);
      %in_block = ();
      next;
    }
    next unless defined $qcol && length($full) > $qcol && substr($full, 0, $qcol) =~ /^\S+\s+\d+\s+$/;
    my $field = substr($full, $qcol, $qwidth);
    my $end = length($full) > $qcol + $qwidth ? substr($full, $qcol + $qwidth) : '';
    next unless $field =~ /^[A-Za-z -]*[A-Za-z-][A-Za-z -]*$/ && $end =~ /^\s*\d+\s*$/;
    $field .= ' ' x ($qwidth - length($field));
    $field =~ tr/ /-/;
    # the n-th line of a name in a block continues that name's n-th row
    my $key = $name . ' ' . ($in_block{$name}++ // 0);
    if (!exists $row{$key}) {
      push @rows, [$name, '-' x (length($qrow) - $qwidth)];
      $row{$key} = $#rows;
      push @names, $name unless $seen{$name}++;
    }
    $rows[$row{$key}][1] .= uc($field);
  }
  zv_input_fail('no query-anchored alignment in the BLAST report') unless defined $qrow;
  print ">$query\n$qrow\n";
  for my $k (0 .. $#names) {
    my $name = $names[$k];
    my $hit = defined $list[$k] ? $list[$k] : $name =~ tr/|/_/r;
    my @hsp = map { $_->[1] . '-' x (length($qrow) - length($_->[1])) } grep { $_->[0] eq $name } @rows;
    print ">$hit\n", (@hsp == 1 ? $hsp[0] : consensus(@hsp)), "\n";
  }
}

# An e-value as BLAST prints it: 3e-23, e-120, 0.0, 12.
sub evalue { return $_[0] =~ /^(?:\d+(?:\.\d+)?(?:[eE][-+]?\d+)?|[eE][-+]?\d+)$/; }

# The pairwise layout.
sub pairwise {
  my ($report) = @_;
  my ($query, $qlen, @hits) = ('query', 0);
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
  my $zorvak = $ENV{ZORVAK_4_ZORVAK} || 'zorvak';
  open(my $p, '-|', $zorvak, '-other_pg', 'seq_reformat', '-in', $file, '-input', 'fasta_aln', '-action',
       '+aln2cons', '+upper', '-output', 'fasta_aln')
    or zv_input_fail("cannot run $zorvak for the consensus of $file: $!");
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
