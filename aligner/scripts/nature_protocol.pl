# nature_protocol.pl [-address=URL] [-dir=DIR]
# Downloads the published example data set (an archive of sequence and
# structure files; address setting NATURE_PROTOCOL_4_ZORVAK) and unpacks it
# into DIR (default: zorvak_protocol). Only data is fetched; nothing is run.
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
my %opt;
while (@ARGV) {
  my $word = shift @ARGV;
  if ($word =~ /^-+([^=]+)=(.*)$/) { $opt{$1} = $2; }
  elsif ($word =~ /^-+(.+)$/) { $opt{$1} = (@ARGV && $ARGV[0] !~ /^-/) ? shift @ARGV : 1; }
  else { push @{ $opt{args} }, $word; }
}
zv_register();
my $address = $opt{address} || $ENV{NATURE_PROTOCOL_4_ZORVAK} || 'https://zorvak.invalid/data/nature_protocol.tar.gz';
my $dir = $opt{dir} || 'zorvak_protocol';
my $archive = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/nature_protocol.$$.tar.gz";
my $fetched = 0;
foreach my $d (split(/:/, $ENV{PATH} || '')) {
  if (-x "$d/wget") { $fetched = zv_run(undef, 'wget', '-q', $address, "-O$archive") == 0; last; }
  if (-x "$d/curl") { $fetched = zv_run(undef, 'curl', '-s', '-f', $address, "-o$archive") == 0; last; }
}
zv_error("INTERNET: could not fetch $address") unless $fetched && -s $archive;
mkdir $dir unless -d $dir;
zv_need('tar');
my $status = zv_run(undef, 'tar', '-xzf', $archive, '-C', $dir, '--no-same-owner', '--no-same-permissions');
unlink $archive;
zv_error("nature_protocol.pl: could not unpack $address") if $status;
print STDERR "\nnature_protocol.pl: data set unpacked in $dir\n";
