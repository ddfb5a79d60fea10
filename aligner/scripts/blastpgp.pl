# blastpgp.pl -mode=psiblast|phiblast -database=DB -sequence=FILE|TEXT -outfile=FILE [-pattern=P] [-email=ADDRESS]
# Client of the PSI-BLAST and PHI-BLAST web service (address setting PSIBLAST_4_ZORVAK).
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
# --- REST job client: submit, poll, fetch; curl or wget, no shell ---
sub zv_http {
  my ($out, $address, @form) = @_;
  foreach my $d (split(/:/, $ENV{PATH} || '')) {
    if (-x "$d/curl") {
      my @cmd = ('curl', '-s', '-f', '-o', $out);
      push @cmd, '--data-urlencode', $_ foreach @form;
      my $proxy = $ENV{PROXY_4_ZORVAK} || '';
      push @cmd, '-x', $proxy if $proxy;
      return zv_run(undef, @cmd, $address) == 0;
    }
    if (-x "$d/wget") {
      my @cmd = ('wget', '-q', "-O$out");
      if (@form) {
        my $data = join('&', map { my ($k, $v) = split(/=/, $_, 2); $v =~ s/([^\w.~-])/sprintf('%%%02X', ord($1))/ge; "$k=$v" } @form);
        push @cmd, "--post-data=$data";
      }
      return zv_run(undef, @cmd, $address) == 0;
    }
  }
  zv_error("PG_NOT_INSTALLED: curl");
}
sub zv_slurp { my ($f) = @_; open(my $in, '<', $f) or return ''; local $/; my $t = <$in>; close $in; return $t // ''; }
sub zv_rest_job {
  my ($base, $outfile, $result_type, @form) = @_;
  my $email = $opt{email} || $ENV{EMAIL_4_ZORVAK} || $ENV{EMAIL} || '';
  zv_error("EMAIL: the web service needs a valid e-mail (-email or EMAIL_4_ZORVAK)") unless $email =~ /\@/;
  my $tmp = ($ENV{TMP_4_ZORVAK} || '/tmp') . "/rest.$$";
  zv_http($tmp, "$base/run", "email=$email", @form) or zv_error("INTERNET: could not reach $base");
  my $job = zv_slurp($tmp);
  $job =~ s/\s+//g;
  zv_error("INTERNET: no job identifier from $base") unless $job =~ /^[\w.-]+$/;
  my $status = '';
  for (my $tries = 0; $tries < 720; $tries++) {
    zv_http($tmp, "$base/status/$job") or zv_error("INTERNET: lost $base");
    $status = zv_slurp($tmp);
    last if $status =~ /FINISHED|ERROR|FAILURE|NOT_FOUND/;
    sleep($opt{poll} || 5);
  }
  unlink $tmp;
  zv_error("web service job $job ended with $status") unless $status =~ /FINISHED/;
  zv_http($outfile, "$base/result/$job/$result_type") or zv_error("INTERNET: could not fetch the result of $job");
  return 1;
}
sub zv_sequence_text {
  my $s = $opt{sequence} // '';
  return $s unless -f $s;
  return zv_slurp($s);
}
zv_register();
my $base = $ENV{PSIBLAST_4_ZORVAK} || "https://www.ebi.ac.uk/Tools/services/rest/psiblast";
my $out = $opt{outfile} || zv_error("blastpgp.pl: no -outfile");
my @extra = $opt{pattern} ? ("pattern=$opt{pattern}") : ();
zv_rest_job($base, $out, $opt{type} || "out", "database=" . ($opt{database} || "uniprotkb"), "sequence=" . zv_sequence_text(), @extra);
