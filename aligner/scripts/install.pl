# install.pl PROGRAM [-plugins=DIR] [-from=PATH] [-clean]
# Installs an outside program into the plugins directory (PLUGINS_4_ZORVAK).
# Nothing is downloaded: the program is copied from a file the user names
# with -from (or found on the PATH); without one, the script says how to
# install it and reports the program as missing.
use strict;
use warnings;
use File::Copy qw(copy);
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
my $program = $opt{args} ? $opt{args}[0] : undef;
zv_error("install.pl: no program named") unless defined $program && $program =~ /^[\w.+-]+$/;
my $plugins = $opt{plugins} || $ENV{PLUGINS_4_ZORVAK} || (($ENV{HOME} || '.') . '/.zorvak/plugins');
$plugins =~ s{/+$}{};
my $from = $opt{from};
if (!$from) {
  foreach my $dir (split(/:/, $ENV{PATH} || '')) {
    next if $dir eq '' || $dir eq $plugins;
    if (-x "$dir/$program" && !-d "$dir/$program") { $from = "$dir/$program"; last; }
  }
}
if (!$from || !-f $from) {
  print STDERR "\ninstall.pl: $program is not installed on this system.\n";
  print STDERR "Install it with the package manager of your system, or run\n";
  print STDERR "  install.pl $program -from=<path of the program>\n";
  zv_error("PG_NOT_INSTALLED: $program");
}
if (!-d $plugins) { mkdir($plugins, 0700) or zv_error("install.pl: cannot create $plugins"); }
my $target = "$plugins/$program";
copy($from, $target) or zv_error("install.pl: could not copy $from to $target");
chmod(0755, $target) or zv_error("install.pl: could not make $target executable");
print STDERR "\ninstall.pl: $program installed in $plugins\n";
