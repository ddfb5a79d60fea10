# fasta_seq2RNAplfold_templatefile.pl -infile=FASTA -outfile=LIST
# One fold library per sequence (as RNAplfold2zvlib.pl makes it), each
# listed in the template list with the tag "_F_".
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
# Base pairs of probability 0.3 and above from RNAplfold, as a library.
sub zv_plfold_lib {
  my ($name, $seq, $file) = @_;
  zv_need('RNAplfold');
  my $work = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/plfold.$$";
  mkdir $work or zv_error("cannot create $work");
  open(my $q, '>', "$work/q.fa") or zv_error('cannot write the query');
  print $q ">$name\n$seq\n";
  close $q;
  my $pid = fork();
  zv_error('could not fork') unless defined $pid;
  if ($pid == 0) {
    chdir $work or exit 127;
    open(STDIN, '<', 'q.fa') or exit 127;
    open(STDOUT, '>', '/dev/null');
    exec { 'RNAplfold' } 'RNAplfold';
    exit 127;
  }
  waitpid($pid, 0);
  my ($ps) = glob("$work/*_dp.ps");
  my @pairs;
  if ($ps && open(my $in, '<', $ps)) {
    while (<$in>) { push @pairs, [$1, $2] if /^(\d+)\s+(\d+)\s+([\d.]+)\s+ubox/ && $3 * $3 >= 0.3; }
    close $in;
  }
  unlink glob("$work/*");
  rmdir $work;
  zv_error("RNAplfold gave no pair probabilities for $name") unless $ps;
  open(my $out, '>', $file) or zv_error("cannot write $file");
  printf $out "! ZV_LIB_FORMAT_01\n1\n%s %d %s\n#1 1\n", $name, length($seq), $seq;
  printf $out "%d %d 100\n", @$_ foreach @pairs;
  print $out "! SEQ_1_TO_N\n";
  close $out;
}
zv_register();
my $in = $opt{infile} || zv_error("fasta_seq2RNAplfold_templatefile.pl: no -infile");
my $out = $opt{outfile} || zv_error("fasta_seq2RNAplfold_templatefile.pl: no -outfile");
my $dir = $opt{tmpdir} || $ENV{TMP_4_ZORVAK} || '.';
my ($names, $seq) = zv_read_fasta($in);
open(my $list, '>', $out) or zv_error("cannot write $out");
foreach my $name (@$names) {
  my $lib = "$dir/$name.$$.fold_zv_lib";
  zv_plfold_lib($name, $seq->{$name}, $lib);
  print $list ">$name _F_ $lib\n";
}
close $list;
