#!/usr/bin/perl
# Reads one mail with Perl's MIME-tools (MIME::Parser), a parser of its own
# beside Python's email package, and prints each leaf part as JSON: its media
# type, its charset, its file name and its decoded bytes in hex.
#   mime_parts.pl MAIL.eml
use strict;
use warnings;
use File::Temp qw(tempdir);
use JSON::PP;
use MIME::Parser;

my $parser = MIME::Parser->new;
$parser->output_to_core(1);
$parser->tmp_dir(tempdir(CLEANUP => 1));
$parser->decode_headers(0);
my $entity = $parser->parse_open($ARGV[0]) or die "cannot parse $ARGV[0]\n";

my @parts;
sub walk {
    my ($e) = @_;
    if ($e->parts) { walk($_) for $e->parts; return; }
    my $body = $e->bodyhandle ? $e->bodyhandle->as_string : '';
    push @parts, {
        type     => $e->mime_type,
        charset  => scalar($e->head->mime_attr('content-type.charset')) // '',
        filename => scalar($e->head->recommended_filename) // '',
        hex      => unpack('H*', $body),
    };
}
walk($entity);
print JSON::PP->new->canonical->encode(\@parts), "\n";
