# fasta_seq2hmmtop_fasta.pl -infile=FASTA -outfile=LIST [-arch=FILE -psv=FILE]
# Transmembrane prediction with HMMTOP: for every sequence a topology file
# (i inside, o outside, h membrane helix) listed with the tag "_T_".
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
zv_register();
my $in = $opt{infile} || zv_error("fasta_seq2hmmtop_fasta.pl: no -infile");
my $out = $opt{outfile} || zv_error("fasta_seq2hmmtop_fasta.pl: no -outfile");
my $dir = $opt{tmpdir} || $ENV{TMP_4_ZORVAK} || '.';
zv_need('hmmtop');
$ENV{HMMTOP_ARCH} = $opt{arch} if $opt{arch};
$ENV{HMMTOP_PSV} = $opt{psv} if $opt{psv};
my ($names, $seq) = zv_read_fasta($in);
open(my $list, '>', $out) or zv_error("cannot write $out");
foreach my $name (@$names) {
  my $q = "$dir/$name.$$.hmmtop_in";
  zv_write_fasta($q, [$name], $seq);
  my $raw = "$dir/$name.$$.hmmtop_out";
  zv_run($raw, 'hmmtop', "-if=$q", '-sf=FAS', '-pi=spred', '-is=pseudo') == 0 or zv_error("hmmtop failed on $name");
  open(my $h, '<', $raw) or zv_error('no hmmtop output');
  my $text = join('', <$h>);
  close $h;
  unlink $q, $raw;
  my ($side, $n, @ends) = $text =~ /\b(IN|OUT)\s+(\d+)\s*([\d\s]*)/ ? ($1, $2, split(' ', $3)) : ('IN', 0);
  my @topo = (lc(substr($side, 0, 1))) x length($seq->{$name});
  my $outside = $side eq 'OUT';
  for (my $k = 0; $k + 1 < @ends; $k += 2) {
    $topo[$_ - 1] = 'h' for $ends[$k] .. $ends[$k + 1];
    $outside = !$outside;
    my $c = $outside ? 'o' : 'i';
    $topo[$_] = $c for $ends[$k + 1] .. $#topo;
  }
  my $file = "$dir/$name.$$.tm";
  open(my $t, '>', $file) or zv_error("cannot write $file");
  print $t ">$name\n", join('', @topo), "\n";
  close $t;
  print $list ">$name _T_ $file\n";
}
close $list;
