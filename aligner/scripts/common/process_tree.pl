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
sub zv_on_path {
  my ($program) = @_;
  return -x $program && !-d $program if $program =~ m{/};
  foreach my $dir (split(/:/, $ENV{PATH} || '')) { return 1 if $dir ne '' && -x "$dir/$program" && !-d "$dir/$program"; }
  return 0;
}
# The name to run: Debian's name of a program that Debian installs under
# another one, when only that one is on the PATH; the aligner's own file for
# zorvak.
sub zv_program {
  my ($program) = @_;
  # the aligner itself: the program that runs the script, by its own file
  return $ENV{ZORVAK_4_ZORVAK} if $program eq 'zorvak' && $ENV{ZORVAK_4_ZORVAK};
  my %debian = ('clustalw2' => 'clustalw', 'dialign-t' => 'dialign-tx', 'probconsRNA' => 'probcons-RNA',
                'blastz' => 'lastz');
  return $program if zv_on_path($program) || !$debian{$program} || !zv_on_path($debian{$program});
  return $debian{$program};
}
sub zv_need {
  my ($program) = @_;
  return 1 if zv_on_path(zv_program($program));
  zv_error("PG_NOT_INSTALLED: $program");
}
# Runs a program from an argument list (no shell); optional output file.
sub zv_run {
  my ($out, @cmd) = @_;
  $cmd[0] = zv_program($cmd[0]);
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
# Runs a program in a folder with its standard input from a file and its
# standard output to a file (/dev/null when none); returns its status.
sub zv_run_io {
  my ($dir, $in, $out, @cmd) = @_;
  $cmd[0] = zv_program($cmd[0]);
  my $pid = fork();
  zv_error("could not fork for $cmd[0]") unless defined $pid;
  if ($pid == 0) {
    chdir $dir or exit 127;
    open(STDIN, '<', $in) or exit 127;
    open(STDOUT, '>', defined $out ? $out : '/dev/null') or exit 127;
    exec { $cmd[0] } @cmd;
    exit 127;
  }
  waitpid($pid, 0);
  return $? >> 8;
}
# --- end of the protocol ---
