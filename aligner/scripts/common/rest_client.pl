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
