# zv_generic_method.pl -mode=MODE -infile=FASTA -outfile=FILE [-method=PROGRAM]
#                      [-database=DB] [-minid=N] [-maxid=N] [-mincov=N] [-tmpdir=DIR] ...
# The generic method runner. Alignment modes run an outside aligner on the
# input sequences and leave its alignment in the output file:
#   seq_msa, pairwise (any -method; the usual aligners get their own flags)
# Template modes write a template list (">name _TAG_ template" per sequence):
#   profile_template, psiprofile_template (_R_ profiles from blastp/psiblast),
#   pdb_template (_P_ best structure hit), RNA_template (_F_ fold libraries
#   from RNAplfold), tm_template (_T_ from hmmtop), ssp_template and
#   psissp_template (_E_ from gorIV).
# Outside programs are run from argument lists, never through a shell.
use strict;
use warnings;
# --- process-tree protocol: lock, error and warning files of this process ---
use Sys::Hostname;
my $ZV_LOCKDIR = $ENV{LOCKDIR_4_ZORVAK};
my $ZV_ERRORFILE = $ENV{ERRORFILE_4_ZORVAK} || '';
my $ZV_DEBUG_LOCK = $ENV{DEBUG_LOCK} || 0;
my @ZV_ARGV = @ARGV;
sub zv_lock_name { my ($pid, $kind) = @_; return "$ZV_LOCKDIR/.$pid." . hostname() . ".${kind}4zorvak"; }
sub zv_register {
  return unless $ZV_LOCKDIR && -d $ZV_LOCKDIR;
  my $ppid = getppid();
  if (open(my $fh, '>', zv_lock_name($$, 'lock'))) { print $fh "$ppid\n"; close $fh; }
  my $parent = zv_lock_name($ppid, 'lock');
  if (open(my $in, '<', $parent)) {
    local $/;
    my $text = <$in> // '';
    close $in;
    if ($text =~ /-SHELL-/ && open(my $out, '>>', $parent)) { print $out "$$\n"; close $out; }
  }
  print STDERR "\n[$$] registered in $ZV_LOCKDIR (parent $ppid)\n" if $ZV_DEBUG_LOCK;
}
sub zv_error {
  my ($msg) = @_;
  $msg =~ s/\n/ /g;
  print STDERR "\n--ERROR: $msg\n";
  if ($ZV_LOCKDIR && -d $ZV_LOCKDIR && open(my $fh, '>>', zv_lock_name($$, 'error'))) {
    my $ppid = getppid();
    print $fh "$$ -- ERROR: $msg\n$$ -- COM: $0 @ZV_ARGV\n$$ -- STACK: $ppid -> $$\n";
    close $fh;
  }
  exit 1;
}
sub zv_warning {
  my ($msg) = @_;
  print STDERR "\npid $$ -- $msg\n";
  if ($ZV_LOCKDIR && -d $ZV_LOCKDIR && open(my $fh, '>>', zv_lock_name($$, 'warning'))) {
    print $fh "$$ -- WARNING: $msg\n";
    close $fh;
  }
}
sub zv_need {
  my ($program) = @_;
  foreach my $dir (split(/:/, $ENV{PATH} || '')) { return 1 if $dir ne '' && -x "$dir/$program" && !-d "$dir/$program"; }
  zv_error("PG_NOT_INSTALLED: $program");
}
# Runs a program from an argument list (no shell); optional output file.
sub zv_run {
  my ($out, @cmd) = @_;
  my $pid = fork();
  zv_error("could not fork for $cmd[0]") unless defined $pid;
  if ($pid == 0) {
    if (defined $out) { open(STDOUT, '>', $out) or exit 127; }
    exec { $cmd[0] } @cmd;
    exit 127;
  }
  waitpid($pid, 0);
  return $? >> 8;
}
# --- end of the protocol ---
sub zv_read_fasta {
  my ($file) = @_;
  my (@names, %seq);
  open(my $in, '<', $file) or zv_error("Could not read $file");
  my $name;
  while (my $line = <$in>) {
    $line =~ s/\r?\n$//;
    if ($line =~ /^>\s*(\S+)/) { $name = $1; push @names, $name; $seq{$name} = ''; }
    elsif (defined $name) { $line =~ s/\s//g; $seq{$name} .= $line; }
  }
  close $in;
  return (\@names, \%seq);
}
sub zv_write_fasta {
  my ($file, $names, $seq) = @_;
  open(my $out, '>', $file) or zv_error("Could not write $file");
  print $out ">$_\n$seq->{$_}\n" foreach @$names;
  close $out;
}
my %opt;
while (@ARGV) {
  my $word = shift @ARGV;
  if ($word =~ /^-+([^=]+)=(.*)$/) { $opt{$1} = $2; }
  elsif ($word =~ /^-+(.+)$/) { $opt{$1} = (@ARGV && $ARGV[0] !~ /^-/) ? shift @ARGV : 1; }
  else { push @{ $opt{args} }, $word; }
}
# Hits of a BLAST XML report: id, identity and coverage (percent of the
# query), and the hit's residues laid on the query columns ('-' elsewhere).
sub zv_blast_xml_hits {
  my ($file, $qlen) = @_;
  open(my $in, '<', $file) or return ();
  local $/;
  my $xml = <$in>;
  close $in;
  $qlen ||= ($xml =~ /<BlastOutput_query-len>(\d+)</)[0] || 1;
  my @hits;
  while ($xml =~ m{<Hit>(.*?)</Hit>}gs) {
    my $hit = $1;
    my ($id) = $hit =~ m{<Hit_id>([^<]*)<};
    my ($def) = $hit =~ m{<Hit_def>([^<]*)<};
    my ($hsp) = $hit =~ m{<Hsp>(.*?)</Hsp>}s;
    next unless $hsp;
    my ($qfrom) = $hsp =~ m{<Hsp_query-from>(\d+)<};
    my ($ident) = $hsp =~ m{<Hsp_identity>(\d+)<};
    my ($alen) = $hsp =~ m{<Hsp_align-len>(\d+)<};
    my ($qseq) = $hsp =~ m{<Hsp_qseq>([^<]*)<};
    my ($hseq) = $hsp =~ m{<Hsp_hseq>([^<]*)<};
    next unless defined $qseq && defined $hseq && $alen;
    my @row = ('-') x $qlen;
    my $pos = $qfrom - 1;
    my $covered = 0;
    for my $k (0 .. length($qseq) - 1) {
      my $q = substr($qseq, $k, 1);
      next if $q eq '-';
      if ($pos < $qlen) { $row[$pos] = substr($hseq, $k, 1); $covered++; }
      $pos++;
    }
    $id = "$id $def" if defined $def && $id =~ /^(gnl|lcl)\|/;
    push @hits, { id => $id, identity => 100 * $ident / $alen, coverage => 100 * $covered / $qlen,
                  row => join('', @row) };
  }
  return @hits;
}
zv_register();
my $mode = $opt{mode} || zv_error("zv_generic_method.pl: no -mode");
my $infile = $opt{infile} || zv_error("zv_generic_method.pl: no -infile");
my $outfile = $opt{outfile} || zv_error("zv_generic_method.pl: no -outfile");
my $tmp = $opt{tmpdir} || $ENV{TMP_4_ZORVAK} || '/tmp';
my $work = "$tmp/zv_generic_method.$$";
mkdir $work or zv_error("zv_generic_method.pl: cannot create $work");
my ($minid, $maxid, $mincov) = ($opt{minid} // 0, $opt{maxid} // 100, $opt{mincov} // 0);

sub aligner_command {
  my ($method, $in, $out) = @_;
  my %table = (
    clustalw  => [undef, 'clustalw', "-INFILE=$in", "-OUTFILE=$out", '-OUTORDER=INPUT'],
    clustalw2 => [undef, 'clustalw2', "-INFILE=$in", "-OUTFILE=$out", '-OUTORDER=INPUT'],
    clustalo  => [undef, 'clustalo', '-i', $in, '-o', $out, '--force'],
    mafft     => [$out, 'mafft', '--quiet', $in],
    muscle    => [undef, 'muscle', '-in', $in, '-out', $out, '-quiet'],
    kalign    => [undef, 'kalign', '-i', $in, '-o', $out],
    probcons  => [$out, 'probcons', $in],
  );
  return @{ $table{$method} } if $table{$method};
  return ($out, $method, $in);
}

sub done { unlink glob("$work/*"); rmdir $work; exit($_[0] // 0); }

if ($mode eq 'seq_msa' || $mode eq 'pairwise' || $mode eq 'msa') {
  my $method = $opt{method} || zv_error("zv_generic_method.pl: no -method for $mode");
  my ($redirect, @cmd) = aligner_command($method, $infile, $outfile);
  zv_need($cmd[0]);
  my $status = zv_run($redirect, @cmd);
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

sub rnaplfold_lib {
  my ($name, $file) = @_;
  zv_need('RNAplfold');
  my $pid = fork();
  zv_error('could not fork') unless defined $pid;
  if ($pid == 0) {
    chdir $work or exit 127;
    open(STDIN, '<', one_query($name)) or exit 127;
    open(STDOUT, '>', '/dev/null');
    exec { 'RNAplfold' } 'RNAplfold';
    exit 127;
  }
  waitpid($pid, 0);
  my ($ps) = glob("$work/*_dp.ps");
  zv_error("zv_generic_method.pl: RNAplfold gave nothing for $name") unless $ps;
  my @pairs;
  open(my $in, '<', $ps) or zv_error("cannot read $ps");
  while (<$in>) { push @pairs, [$1, $2] if /^(\d+)\s+(\d+)\s+([\d.]+)\s+ubox/ && $3 * $3 >= 0.3; }
  close $in;
  unlink $ps;
  my $s = $seq->{$name};
  open(my $out, '>', $file) or zv_error("cannot write $file");
  printf $out "! ZV_LIB_FORMAT_01\n1\n%s %d %s\n#1 1\n", $name, length($s), $s;
  printf $out "%d %d 100\n", @$_ foreach @pairs;
  print $out "! SEQ_1_TO_N\n";
  close $out;
}

foreach my $name (@$names) {
  if ($mode eq 'profile_template' || $mode eq 'psiprofile_template') {
    my @hits = blast_hits($name, $opt{method} || ($mode eq 'psiprofile_template' ? 'psiblast' : 'blastp'));
    next unless @hits;
    my $profile = "$tmp/$name.prf";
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
    my $lib = "$tmp/$name.fold_zv_lib";
    rnaplfold_lib($name, $lib);
    print $list ">$name _F_ $lib\n";
  } elsif ($mode eq 'tm_template' || $mode eq 'psitm_template') {
    zv_need('hmmtop');
    local $ENV{HMMTOP_ARCH} = $opt{arch} if $opt{arch};
    local $ENV{HMMTOP_PSV} = $opt{psv} if $opt{psv};
    zv_run("$work/hmmtop.out", 'hmmtop', '-if=' . one_query($name), '-sf=FAS', '-pi=spred', '-is=pseudo') == 0
      or zv_error("zv_generic_method.pl: hmmtop failed on $name");
    open(my $h, '<', "$work/hmmtop.out") or zv_error('no hmmtop output');
    my $line = join('', <$h>);
    close $h;
    my ($side, $n, @ends) = $line =~ /\b(IN|OUT)\s+(\d+)\s*([\d\s]*)/ ? ($1, $2, split(' ', $3)) : ('IN', 0);
    my @topo = (lc(substr($side, 0, 1))) x length($seq->{$name});
    my $outside = $side eq 'OUT';
    for (my $k = 0; $k + 1 < @ends; $k += 2) {
      $topo[$_ - 1] = 'h' for $ends[$k] .. $ends[$k + 1];
      $outside = !$outside;
      my $c = $outside ? 'o' : 'i';
      $topo[$_] = $c for $ends[$k + 1] .. $#topo;
    }
    my $file = "$tmp/$name.tm";
    open(my $t, '>', $file) or zv_error("cannot write $file");
    print $t ">$name\n", join('', @topo), "\n";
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
    my $file = "$tmp/$name.ssp";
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
