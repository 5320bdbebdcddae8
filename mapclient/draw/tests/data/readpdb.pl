#!/usr/bin/perl
# Reads a Palm OS database with Palm::PDB and prints what the drawing tests
# check: the header, the record offsets, and each document rebuilt from the
# records (zero padding dropped, cut after "</ovsd>" and two line ends) with
# its length and the content of its first text element, decoded from
# Shift_JIS.
use strict;
use warnings;
use Palm::PDB;
use Palm::Raw;
use Encode qw(decode);
use POSIX qw(strftime);

binmode STDOUT, ':encoding(UTF-8)';
my $db = Palm::PDB->new;
$db->Load($ARGV[0]) or die "cannot load $ARGV[0]\n";

my $attributes = grep { $db->{attributes}{$_} } keys %{ $db->{attributes} };
my $utc = sub { strftime('%Y-%m-%dT%H:%M:%SZ', gmtime $_[0]) };
print "name=$db->{name}\n";
print "attributes=$attributes version=$db->{version}\n";
print "type=$db->{type} creator=$db->{creator}\n";
print 'created=', $utc->($db->{ctime}), ' modified=', $utc->($db->{mtime}), "\n";

my @records = @{ $db->{records} };
print 'records=', scalar @records, "\n";
my $text = '';
for my $i (0 .. $#records) {
    print "record $i at $records[$i]{offset}\n";
    (my $data = $records[$i]{data}) =~ s/\0+\z//;
    $text .= $data;
}
my $k = 0;
for my $document ($text =~ m{(.*?</ovsd>\n\n)}gs) {
    my $decoded = decode('shift_jis', $document, Encode::FB_CROAK | Encode::LEAVE_SRC);
    my ($first) = $decoded =~ m{<text[^>]*>([^<]*)</text>};
    printf "document %d bytes=%d text=%s\n", $k++, length $document, $first // '';
}
