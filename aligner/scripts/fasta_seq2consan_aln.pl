# fasta_seq2consan_aln.pl -infile=FASTA -outfile=ALN [-matrix=FILE]
# Aligns two RNA sequences with CONSAN (its program sfold) and writes the
# pairwise alignment as FASTA.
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
