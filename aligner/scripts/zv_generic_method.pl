# zv_generic_method.pl -mode=MODE -infile=FASTA -outfile=FILE [-method=PROGRAM]
#                      [-database=DB] [-minid=N] [-maxid=N] [-mincov=N] [-tmpdir=DIR] ...
# The generic method runner. Alignment modes run an outside aligner on the
# input sequences and leave its alignment in the output file:
#   seq_msa, pairwise (any -method; the usual aligners get their own flags)
# With a BLAST program as -method and a -database (a FASTA file made into a
# BLAST database), seq_msa searches each input sequence against the
# database and writes a library instead: the residue pairs of every hit of
# another database sequence, weighted by the identity percentage of the
# hit's pair. A pair of two masters (the sequences of the FASTA file
# -masters=, else every database sequence) is taken from the search of the
# one that comes first in the database only, so that jobs that split the
# masters between them give each pair once.
# Template modes write a template list (">name _TAG_ template" per sequence):
#   profile_template, psiprofile_template (_R_ profiles from blastp/psiblast),
#   pdb_template (_P_ best structure hit), RNA_template (_F_ fold libraries:
#   by SEQ2TEMPLATE4_F_ for a sequence without a structure in -pdbfile,
#   RNAplfold by default, by PDB2TEMPLATE4_F_ for one with a structure,
#   find_pair-p by default; "no" makes none), tm_template (_T_ from hmmtop), ssp_template and
#   psissp_template (_E_ from gorIV).
# Pair modes write a two-row alignment of their two inputs to -outfile:
#   pdb_pair, rnapdb_pair, pdbid_pair (-pdbfile1= -pdbfile2=: structures or
#   structure identifiers), thread_pair (-infile= a sequence, -pdbfile1= a
#   structure), profile_pair (-profile1= -profile2=: FASTA profiles).
#   TMalign, mustang, clustalo and clustalw get their own calls; any other
#   -method is run as "method INPUT1 INPUT2" and prints the alignment
#   (FASTA, or any format the aligner reads) on its standard output.
# Outside programs are run from argument lists, never through a shell.
use strict;
use warnings;
# @include process_tree
# @include fasta
# @include options
# @include blast_xml
# @include plfold
# @include base_pairs
# @include hmmtop
zv_register();
my $mode = $opt{mode} || zv_error("zv_generic_method.pl: no -mode");
my %pair_inputs = (pdb_pair => ['pdbfile1', 'pdbfile2'], rnapdb_pair => ['pdbfile1', 'pdbfile2'],
                   pdbid_pair => ['pdbfile1', 'pdbfile2'], thread_pair => ['infile', 'pdbfile1'],
                   profile_pair => ['profile1', 'profile2']);
my $infile = $opt{infile} || ($pair_inputs{$mode} ? '' : zv_error("zv_generic_method.pl: no -infile"));
my $outfile = $opt{outfile} || zv_error("zv_generic_method.pl: no -outfile");
my $tmp = $opt{tmpdir} || $ENV{TMP_4_ZORVAK} || '/tmp';
my $work = "$tmp/zv_generic_method.$$";
mkdir $work or zv_error("zv_generic_method.pl: cannot create $work");
my ($minid, $maxid, $mincov) = ($opt{minid} // 0, $opt{maxid} // 100, $opt{mincov} // 0);

sub aligner_command {
  my ($method, $in, $out) = @_;
  # prank writes "<-o>.best.fas" (moved to the output file below); proda is
  # read from its own blocks (proda_library)
  return (undef, $method, "-d=$in", "-o=$work/prank", '-quiet') if $method =~ m{(^|/)prank[^/]*$};
  my %table = (
    clustalw  => [undef, 'clustalw', "-INFILE=$in", "-OUTFILE=$out", '-OUTORDER=INPUT'],
    clustalw2 => [undef, 'clustalw2', "-INFILE=$in", "-OUTFILE=$out", '-OUTORDER=INPUT'],
    clustalo  => [undef, 'clustalo', '-i', $in, '-o', $out, '--force'],
    mafft     => [$out, 'mafft', '--quiet', $in],
    muscle    => [undef, 'muscle', '-align', $in, '-output', $out, '-quiet', '-threads', '1'],
    kalign    => [undef, 'kalign', '-i', $in, '-o', $out, '-n', '1'],
    probcons  => [$out, 'probcons', $in],
  );
  return @{ $table{$method} } if $table{$method};
  return ($out, $method, $in);
}

sub done { unlink glob("$work/*"); rmdir $work; exit($_[0] // 0); }

# A sequence name as a file name that stays in its folder: '/', control
# characters and a leading '.' become '_'.
sub file_word {
  my ($name) = @_;
  (my $w = $name) =~ s{[/\x00-\x1f\x7f]}{_}g;
  $w =~ s/^\./_/;
  return length($w) ? $w : '_';
}

# The pairs of one BLAST pair laid on residue numbers from 1: "q h" for
# every column where both rows hold a residue.
sub blast_pair_residues {
  my ($qfrom, $hfrom, $qseq, $hseq) = @_;
  my ($q, $h, @pairs) = ($qfrom, $hfrom);
  for my $k (0 .. length($qseq) - 1) {
    my ($x, $y) = (substr($qseq, $k, 1), substr($hseq, $k, 1));
    push @pairs, "$q $h" if $x ne '-' && $y ne '-';
    $q++ if $x ne '-';
    $h++ if $y ne '-';
  }
  return @pairs;
}

sub blast_library {
  my ($method) = @_;
  my $db = $opt{database};
  my ($qnames, $qseq) = zv_read_fasta($infile);
  my ($dnames, $dseq) = zv_read_fasta($db);
  my %index;
  $index{ $dnames->[$_] } = $_ + 1 foreach 0 .. $#$dnames;
  my %master = map { $_ => 1 } ($opt{masters} ? @{ (zv_read_fasta($opt{masters}))[0] } : @$dnames);
  zv_need($method);
  my (%seen, @blocks);
  foreach my $name (@$qnames) {
    next unless $index{$name};
    my $query = "$work/query.fa";
    zv_write_fasta($query, [$name], $qseq);
    zv_run(undef, $method, '-db', $db, '-query', $query, '-outfmt', '5', '-out', "$work/blast.xml") == 0
      or zv_error("zv_generic_method.pl: $method failed on $name");
    open(my $in, '<', "$work/blast.xml") or zv_error("zv_generic_method.pl: $method gave no report for $name");
    my $xml = do { local $/; <$in> };
    close $in;
    while ($xml =~ m{<Hit>(.*?)</Hit>}gs) {
      my $hit = $1;
      my ($def) = $hit =~ m{<Hit_def>\s*([^<\s]+)};
      next unless defined $def && $index{$def} && $def ne $name;
      next if $master{$def} && $index{$def} < $index{$name};
      my $key = join(' ', sort { $a <=> $b } ($index{$name}, $index{$def}));
      next if $seen{$key}++;
      my @lines;
      while ($hit =~ m{<Hsp>(.*?)</Hsp>}gs) {
        my $hsp = $1;
        my %f;
        $f{$1} = $2 while $hsp =~ m{<Hsp_([\w-]+)>([^<]*)</Hsp_}g;
        next unless $f{'align-len'} && defined $f{qseq} && defined $f{hseq};
        my $weight = int(100 * $f{identity} / $f{'align-len'});
        push @lines, "$_ $weight 1 0"
          foreach blast_pair_residues($f{'query-from'}, $f{'hit-from'}, $f{qseq}, $f{hseq});
      }
      push @blocks, "#$index{$name} $index{$def}\n" . join('', map { "$_\n" } @lines) if @lines;
    }
  }
  open(my $out, '>', $outfile) or zv_error("zv_generic_method.pl: cannot write $outfile");
  print $out "! ZV_LIB_FORMAT_01\n", scalar(@$dnames), "\n";
  printf $out "%s %d %s\n", $_, length($dseq->{$_}), $dseq->{$_} foreach @$dnames;
  print $out @blocks, "! SEQ_1_TO_N\n";
  close $out or zv_error("zv_generic_method.pl: cannot write $outfile");
}

if ($mode eq 'seq_msa' && ($opt{method} || '') =~ /blast/ && $opt{database}) {
  blast_library($opt{method});
  done(0);
}

# Runs a program from an argument list with its standard output into $out
# (null: kept) and its standard error into $err; returns its status (the
# signal number + 128 when one ended it).
sub run_captured {
  my ($out, $err, @cmd) = @_;
  $cmd[0] = zv_program($cmd[0]);
  my $pid = fork();
  zv_error("could not fork for $cmd[0]") unless defined $pid;
  if ($pid == 0) {
    if (defined $out) { open(STDOUT, '>', $out) or exit 127; }
    open(STDERR, '>', $err) or exit 127;
    exec { $cmd[0] } @cmd;
    exit 127;
  }
  waitpid($pid, 0);
  return $? & 127 ? 128 + ($? & 127) : $? >> 8;
}

# What a failed program ran and printed, for its error line: the command,
# its status and the last lines of its standard error (or of its standard
# output when that is all it wrote).
sub failure_text {
  my ($status, $printed, @cmd) = @_;
  my $text = join(' ', @cmd) . ($status ? " ended with status $status" : " ended with status 0 but wrote no alignment");
  my @lines;
  foreach my $file (@$printed) {
    next unless defined $file && open(my $in, '<', $file);
    @lines = grep { /\S/ } map { s/\s+$//r } <$in>;
    close $in;
    last if @lines;
  }
  return "$text; it printed nothing" unless @lines;
  splice(@lines, 0, @lines - 5) if @lines > 5;
  return "$text; it printed: " . join(' | ', @lines);
}

# The residue pairs of proda's alignment blocks as a library of the input
# sequences. proda prints blocks of local alignments: a line of the rows'
# "name(first-last)" (a repeated domain gives a sequence several rows), then
# the rows in groups of lines "name residues" with a line of conservation
# marks under each group. Every two rows of two sequences give the pairs of
# their shared columns, weighted by the identity of the two rows.
sub proda_library {
  my ($blocks_file, $names, $seq) = @_;
  my %index;
  $index{ $names->[$_] } = $_ + 1 foreach 0 .. $#$names;
  my (@blocks, $rows, $k);
  open(my $in, '<', $blocks_file) or zv_error("zv_generic_method.pl: proda wrote no output");
  while (my $line = <$in>) {
    my @words = split ' ', $line;
    next unless @words;
    if (!grep { !/^(.+)\((\d+)-(\d+)\)$/ } @words) {
      $rows = [map { /^(.+)\((\d+)-(\d+)\)$/ ? +{name => $1, first => $2, row => ''} : () } @words];
      push @blocks, $rows;
      $k = 0;
      next;
    }
    # a row line of the block (the conservation marks name no row)
    next unless $rows && @words == 2 && $words[0] eq $rows->[$k]{name};
    $rows->[$k]{row} .= $words[1];
    $k = ($k + 1) % @$rows;
  }
  close $in;
  my %pairs;
  foreach my $block (@blocks) {
    foreach my $r (@$block) {
      my $i = $index{ $r->{name} } || zv_error("zv_generic_method.pl: proda named $r->{name}, not an input sequence");
      my ($pos, @at) = ($r->{first});
      foreach my $c (split //, $r->{row}) {
        if ($c eq '-') { push @at, 0; next; }
        my $own = substr($seq->{ $r->{name} }, $pos - 1, 1);
        zv_error("zv_generic_method.pl: proda's row of $r->{name} does not match the sequence at $pos")
          unless uc($own) eq uc($c);
        push @at, $pos++;
      }
      $r->{at} = \@at;
      $r->{index} = $i;
    }
    foreach my $x (0 .. $#$block) {
      foreach my $y ($x + 1 .. $#$block) {
        my ($p, $q) = @$block[$x, $y];
        next if $p->{index} == $q->{index};
        ($p, $q) = ($q, $p) if $p->{index} > $q->{index};
        my ($same, $shared, @cols) = (0, 0);
        foreach my $c (0 .. $#{ $p->{at} }) {
          my ($u, $v) = ($p->{at}[$c], $q->{at}[$c] // 0);
          next unless $u && $v;
          $shared++;
          $same++ if uc(substr($p->{row}, $c, 1)) eq uc(substr($q->{row}, $c, 1));
          push @cols, [$u, $v];
        }
        next unless $shared;
        my $weight = int(100 * $same / $shared);
        foreach my $col (@cols) {
          my $key = "$p->{index} $q->{index}";
          my $pair = "$col->[0] $col->[1]";
          $pairs{$key}{$pair} = $weight if ($pairs{$key}{$pair} // -1) < $weight;
        }
      }
    }
  }
  open(my $out, '>', $outfile) or zv_error("zv_generic_method.pl: cannot write $outfile");
  print $out "! ZV_LIB_FORMAT_01\n", scalar(@$names), "\n";
  printf $out "%s %d %s\n", $_, length($seq->{$_}), $seq->{$_} foreach @$names;
  foreach my $key (sort { my @a = split ' ', $a; my @b = split ' ', $b; $a[0] <=> $b[0] || $a[1] <=> $b[1] } keys %pairs) {
    print $out "#$key\n";
    my $p = $pairs{$key};
    foreach my $pair (sort { my @a = split ' ', $a; my @b = split ' ', $b; $a[0] <=> $b[0] || $a[1] <=> $b[1] } keys %$p) {
      print $out "$pair $p->{$pair} 1 0\n";
    }
  }
  print $out "! SEQ_1_TO_N\n";
  close $out or zv_error("zv_generic_method.pl: cannot write $outfile");
}

if ($mode eq 'seq_msa' || $mode eq 'pairwise' || $mode eq 'msa') {
  my $method = $opt{method} || zv_error("zv_generic_method.pl: no -method for $mode");
  if ($method =~ m{(^|/)proda$}) {
    # run in the work folder, where proda leaves its "<input>.test" file
    my ($names, $seq) = zv_read_fasta($infile);
    zv_write_fasta("$work/in.fa", $names, $seq);
    zv_need($method);
    my @cmd = ($method, "$work/in.fa");
    my $status = run_captured("$work/blocks", "$work/printed", @cmd);
    zv_error("zv_generic_method.pl: " . failure_text($status, ["$work/printed"], @cmd)) if $status;
    proda_library("$work/blocks", $names, $seq);
    done(0);
  }
  my ($redirect, @cmd) = aligner_command($method, $infile, $outfile);
  zv_need($cmd[0]);
  my $stdout = $redirect // "$work/stdout";
  my $status = run_captured($stdout, "$work/printed", @cmd);
  rename("$work/prank.best.fas", $outfile) if !$status && $method =~ m{(^|/)prank[^/]*$};
  zv_error("zv_generic_method.pl: " . failure_text($status, ["$work/printed", $stdout], @cmd))
    if $status || !-s $outfile;
  done(0);
}

# The last three lines of a TMalign report that follow its pair legend: the
# two aligned rows around the match line.
sub tmalign_rows {
  my ($report) = @_;
  open(my $in, '<', $report) or return ();
  my @rows;
  my $seen = 0;
  while (my $line = <$in>) {
    chomp $line;
    if ($line =~ /denotes .*residue pairs/) { $seen = 1; next; }
    push @rows, $line if $seen && $line ne '';
  }
  close $in;
  return @rows >= 3 ? ($rows[0], $rows[2]) : ();
}

if (my $inputs = $pair_inputs{$mode}) {
  my $method = $opt{method} || zv_error("zv_generic_method.pl: no -method for $mode");
  my ($in1, $in2) = map { $opt{$_} // zv_error("zv_generic_method.pl: no -$_ for $mode") } @$inputs;
  my $status;
  if ($method eq 'TMalign') {
    zv_need($method);
    $status = zv_run("$work/report", $method, $in1, $in2);
    my @rows = tmalign_rows("$work/report");
    zv_error("zv_generic_method.pl: TMalign gave no alignment") unless @rows;
    zv_write_fasta($outfile, ['A', 'B'], {A => $rows[0], B => $rows[1]});
    done(0);
  } elsif ($method eq 'mustang') {
    zv_need($method);
    $status = zv_run('/dev/null', $method, '-i', $in1, $in2, '-o', "$work/out", '-F', 'fasta');
    rename("$work/out.afasta", $outfile) or zv_error("zv_generic_method.pl: mustang gave no alignment");
    done(0);
  } elsif ($method eq 'clustalo' && $mode eq 'profile_pair') {
    zv_need($method);
    $status = zv_run('/dev/null', $method, '--p1', $in1, '--p2', $in2, '-o', $outfile, '--force');
  } elsif ($method =~ /^clustalw2?$/ && $mode eq 'profile_pair') {
    zv_need($method);
    $status = zv_run('/dev/null', $method, "-PROFILE1=$in1", "-PROFILE2=$in2", '-PROFILE', "-OUTFILE=$outfile",
                     '-OUTPUT=FASTA');
  } else {
    zv_need($method);
    $status = zv_run($outfile, $method, $in1, $in2);
  }
  zv_error("zv_generic_method.pl: $method failed (status $status)") if $status || !-s $outfile;
  done(0);
}

my ($names, $seq) = zv_read_fasta($infile);
open(my $list, '>', $outfile) or zv_error("zv_generic_method.pl: cannot write $outfile");

sub one_query {
  my ($name) = @_;
  my $q = "$work/query.fa";
  zv_write_fasta($q, [$name], $seq);
  return $q;
}

sub blast_hits {
  my ($name, $method) = @_;
  my $db = $opt{database} || zv_error("zv_generic_method.pl: no -database for $mode");
  zv_need($method);
  my @cmd = ($method, '-db', $db, '-query', one_query($name), '-outfmt', '5', '-out', "$work/blast.xml");
  push @cmd, '-num_iterations', '3' if $method eq 'psiblast';
  zv_run(undef, @cmd) == 0 or zv_error("zv_generic_method.pl: $method failed on $name");
  return grep { $_->{identity} >= $minid && $_->{identity} <= $maxid && $_->{coverage} >= $mincov }
    zv_blast_xml_hits("$work/blast.xml", length($seq->{$name}));
}

# The structures of the RNA template mode: "name file" lines (a name alone
# has none).
my %structure;
if ($mode eq 'RNA_template' && $opt{pdbfile}) {
  open(my $pf, '<', $opt{pdbfile}) or zv_error("zv_generic_method.pl: cannot read $opt{pdbfile}");
  while (<$pf>) {
    my @words = split;
    $structure{$words[0]} = $words[1] if @words >= 2;
  }
  close $pf;
}

foreach my $name (@$names) {
  if ($mode eq 'profile_template' || $mode eq 'psiprofile_template') {
    my @hits = blast_hits($name, $opt{method} || ($mode eq 'psiprofile_template' ? 'psiblast' : 'blastp'));
    next unless @hits;
    my $profile = "$tmp/" . file_word($name) . ".prf";
    open(my $p, '>', $profile) or zv_error("cannot write $profile");
    print $p ">$name\n$seq->{$name}\n";
    my $k = 0;
    printf $p ">%s_%d\n%s\n", $name, ++$k, $_->{row} foreach @hits;
    close $p;
    print $list ">$name _R_ $profile\n";
  } elsif ($mode eq 'pdb_template') {
    my @hits = blast_hits($name, $opt{method} || 'blastp');
    next unless @hits;
    my $id = $hits[0]{id};
    $id = "$1$2" if $id =~ /pdb\|(\w{4})\|(\w*)/;
    print $list ">$name _P_ $id\n";
  } elsif ($mode eq 'RNA_template') {
    my $pdb = $structure{$name};
    my $method = defined $pdb ? ($ENV{PDB2TEMPLATE4_F_} || 'find_pair-p') : ($ENV{SEQ2TEMPLATE4_F_} || 'RNAplfold');
    next if $method eq 'no';
    my $lib = "$tmp/" . file_word($name) . ".fold_zv_lib";
    if ($method eq 'RNAplfold') {
      zv_plfold_lib($name, $seq->{$name}, $lib);
    } elsif ($method eq 'find_pair' || $method eq 'find_pair-p' || $method eq 'x3dna-ssr') {
      zv_error("zv_generic_method.pl: $method needs a structure for $name") unless defined $pdb;
      zv_x3dna_lib($method, $name, $seq->{$name}, $pdb, $lib, $work);
    } else {
      zv_error("zv_generic_method.pl: unknown fold method $method for $name");
    }
    print $list ">$name _F_ $lib\n";
  } elsif ($mode eq 'tm_template' || $mode eq 'psitm_template') {
    local $ENV{HMMTOP_ARCH} = $opt{arch} if $opt{arch};
    local $ENV{HMMTOP_PSV} = $opt{psv} if $opt{psv};
    my $file = "$tmp/" . file_word($name) . ".tm";
    open(my $t, '>', $file) or zv_error("cannot write $file");
    print $t ">$name\n", zv_hmmtop_topology($name, $seq->{$name}, $work), "\n";
    close $t;
    print $list ">$name _T_ $file\n";
  } elsif ($mode eq 'ssp_template' || $mode eq 'psissp_template') {
    zv_need('gorIV');
    zv_run("$work/gor.out", 'gorIV', '-prd', one_query($name), '-seq', $opt{seq} || '', '-obs', $opt{obs} || '') == 0
      or zv_error("zv_generic_method.pl: gorIV failed on $name");
    open(my $g, '<', "$work/gor.out") or zv_error('no gorIV output');
    my $pred = '';
    while (<$g>) { $pred .= $1 if /^\s*([HEC]+)\s*$/; }
    close $g;
    my $file = "$tmp/" . file_word($name) . ".ssp";
    open(my $s, '>', $file) or zv_error("cannot write $file");
    print $s ">$name\n$pred\n";
    close $s;
    print $list ">$name _E_ $file\n";
  } else {
    zv_error("zv_generic_method.pl: unknown mode $mode");
  }
}
close $list;
done(0);
