# msa2bootstrap.pl -i FILE -input seq|aln|dmat|tree_list [-n REPLICATES] -o TREE
# Bootstrap trees and their consensus. Sequences are first aligned with
# zorvak; alignments are resampled with seqboot, turned into distances with
# protdist (or dnadist for nucleotides), into trees with neighbor, and the
# trees into their consensus with consense (PHYLIP programs, run with their
# menu answers on the standard input). A distance matrix gives one tree; a
# tree list gives its consensus.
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
my $in = $opt{i} or zv_error("msa2bootstrap.pl: no input (-i)");
my $kind = $opt{input} || 'aln';
my $n = $opt{n} || 100;
my $out = $opt{o} || 'bootstrap.dnd';
my $dir = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/msa2bootstrap.$$";
mkdir $dir or zv_error("msa2bootstrap.pl: cannot create $dir");
sub phylip {
  my ($program, $menu) = @_;
  zv_need($program);
  open(my $fh, '>', "$dir/menu") or zv_error("cannot write the menu answers");
  print $fh $menu;
  close $fh;
  my $pid = fork();
  zv_error("could not fork") unless defined $pid;
  if ($pid == 0) {
    chdir $dir or exit 127;
    open(STDIN, '<', 'menu') or exit 127;
    open(STDOUT, '>', '/dev/null');
    exec { $program } $program;
    exit 127;
  }
  waitpid($pid, 0);
  zv_error("msa2bootstrap.pl: $program failed") if $?;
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
} elsif ($kind eq 'tree_list') {
  system('cp', $in, "$dir/intree") == 0 or zv_error("cannot copy $in");
  phylip('consense', "Y\n");
  system('cp', "$dir/outtree", $out) == 0 or zv_error("no consensus tree");
} else {
  zv_error("msa2bootstrap.pl: unknown input kind $kind");
}
unlink glob("$dir/*");
rmdir $dir;
