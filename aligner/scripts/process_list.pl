# process_list.pl -list FILE -cmd 'program args ITEM ...' [-n JOBS] [-queue]
# Runs the command once per item of the list (one item a line; the word ITEM
# stands for it) as parallel sub-jobs, at most JOBS at a time, and reports
# each job's end. Items are passed as single arguments, never through a shell.
# With -queue the commands are printed for a batch queue instead of run.
use strict;
use warnings;
my ($list, $cmd, $jobs, $queue) = ('', '', 2, 0);
while (@ARGV) {
  my $opt = shift @ARGV;
  if ($opt eq '-list') { $list = shift @ARGV; }
  elsif ($opt eq '-cmd') { $cmd = shift @ARGV; }
  elsif ($opt eq '-n') { $jobs = shift @ARGV; }
  elsif ($opt eq '-queue') { $queue = 1; }
  else { die "process_list.pl: unknown option $opt\n"; }
}
die "usage: process_list.pl -list FILE -cmd COMMAND [-n JOBS] [-queue]\n" unless $list && $cmd;
open(my $in, '<', $list) or die "process_list.pl: cannot read $list\n";
my @items = grep { /\S/ } map { chomp; $_ } <$in>;
close $in;
my ($running, $failed, %item_of) = (0, 0);
foreach my $item (@items) {
  my @argv = map { $_ eq 'ITEM' ? $item : $_ } split(' ', $cmd);
  if ($queue) { print join(' ', map { "'" . join("'\\''", split(/'/, $_, -1)) . "'" } @argv), "\n"; next; }
  if ($running >= $jobs) { my $p = wait(); $failed++ if $?; $running--; print STDERR "done: $item_of{$p}\n"; }
  my $pid = fork();
  die "process_list.pl: fork failed\n" unless defined $pid;
  if ($pid == 0) { exec { $argv[0] } @argv; exit 127; }
  $item_of{$pid} = $item;
  $running++;
}
while ($running > 0) { my $p = wait(); $failed++ if $?; $running--; print STDERR "done: $item_of{$p}\n"; }
exit($failed ? 1 : 0);
