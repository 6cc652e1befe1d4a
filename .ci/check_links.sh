#!/usr/bin/env bash
# Checks that every relative link of the README and of docs/ resolves: the
# file (or folder) it names exists, and an anchor (#...) names a heading of
# that page, as GitHub makes anchors from headings (lower case, punctuation
# dropped, blanks as hyphens, -1, -2, ... after a repeated heading). Links
# inside code (fenced blocks and `spans`) and links with a scheme (https:,
# mailto:) are not checked. Exits 1, naming the file and line of each link
# that does not resolve. With arguments, checks those Markdown files instead
# (paths from the current folder). Needs only perl (perl-base, on every
# Debian).
set -euo pipefail

if [ $# -eq 0 ]; then
  cd "$(dirname "$0")/.."
  set -- README.md docs/*.md
fi

exec perl -CSD -e '
use strict;
use warnings;
use File::Basename qw(dirname);
use File::Spec;

my %anchors;   # page path => { anchor => 1 }

# The lines of a page outside fenced code blocks, with their numbers.
sub prose_lines {
    my ($path) = @_;
    open(my $in, "<", $path) or return ();
    my ($fence, $n, @lines) = (0, 0);
    while (my $line = <$in>) {
        ++$n;
        chomp $line;
        if ($line =~ /^\s*(```|~~~)/) { $fence = !$fence; next; }
        push @lines, [$n, $line] unless $fence;
    }
    return @lines;
}

sub anchors_of {
    my ($path) = @_;
    return $anchors{$path} if $anchors{$path};
    my (%seen, %set);
    for my $entry (prose_lines($path)) {
        my $line = $entry->[1];
        next unless $line =~ /^#{1,6}\s+(.*?)\s*#*\s*$/;
        my $slug = lc $1;
        $slug =~ s/\[([^\]]*)\]\([^)]*\)/$1/g;   # a link in a heading: its text
        $slug =~ s/[^\p{Word}\- ]//g;
        $slug =~ s/ /-/g;
        my $count = $seen{$slug}++;
        $set{$count ? "$slug-$count" : $slug} = 1;
    }
    return $anchors{$path} = \%set;
}

my $status = 0;
for my $page (@ARGV) {
    unless (-f $page) { print "$page: no such file\n"; $status = 1; next; }
    my $folder = dirname($page);
    for my $entry (prose_lines($page)) {
        my ($n, $line) = @$entry;
        $line =~ s/(`+).*?\1//g;   # code spans hold no links
        my @targets = $line =~ /\]\(\s*<?([^)\s>]+)>?(?:\s+"[^"]*")?\s*\)/g;
        push @targets, $1 if $line =~ /^\s*\[[^\]]+\]:\s*<?(\S+?)>?(?:\s+"[^"]*")?\s*$/;
        for my $target (@targets) {
            next if $target =~ /^[a-zA-Z][a-zA-Z0-9+.-]*:/;
            my ($file, $anchor) = $target =~ /^([^#]*)(?:#(.*))?$/;
            my $path = $file eq "" ? $page : File::Spec->catfile($folder, $file);
            if (!-e $path) {
                print "$page:$n: the link to $target names no file ($path)\n";
                $status = 1;
                next;
            }
            next unless defined $anchor && $anchor ne "";
            if ($path !~ /\.md$/) {
                print "$page:$n: the link to $target has an anchor, but $path is no Markdown page\n";
                $status = 1;
            } elsif (!anchors_of($path)->{$anchor}) {
                print "$page:$n: the link to $target names no heading of $path\n";
                $status = 1;
            }
        }
    }
}
print "links: every relative link resolves\n" if $status == 0;
exit $status;
' "$@"
