#!/usr/bin/env bash
# Holds this build's records of the sample set to those of a reference build
# (linux-x86_64), byte for byte: each build's kivdict_record_dump looks every
# headword up in the sample files that its own build packed, and the two
# dumps must be the same. The reference build's dump runs natively, this
# build's under its emulator (qemu-user), if it has one.
#   compare_records.sh WORDS REFERENCE_BUILD PATTERN COMMAND...
# WORDS is the file of headwords, PATTERN this build's sample files, COMMAND
# this build's record dump (with its emulator before it).
set -euo pipefail
words=$1
reference=$2
pattern=$3
shift 3
fail() { echo "compare_records: $*" >&2; exit 1; }

reference_dump=$reference/tests/kivdict_record_dump
if [[ ! -x $reference_dump ]] || ! compgen -G "$reference/data/sample/*.kdd" >/dev/null; then
  fail "no reference build at $reference (its tests/kivdict_record_dump and data/sample/*.kdd):" \
       "build the linux-x86_64 preset first, as scripts/test does"
fi

work=$(mktemp -d "${TMPDIR:-/tmp}/kivdict-records.XXXXXX")
trap 'rm -rf "$work"' EXIT
"$reference_dump" "$reference/data/sample/*.kdd" "$words" >"$work/reference.txt" ||
  fail "the reference build's record dump failed"
"$@" "$pattern" "$words" >"$work/this.txt" || fail "this build's record dump failed"

if ! cmp -s "$work/reference.txt" "$work/this.txt"; then
  echo "compare_records: the records differ from those of $reference (- reference, + this build):" >&2
  diff -u "$work/reference.txt" "$work/this.txt" | head -n 60 >&2
  exit 1
fi
headwords=$(grep -c '^word ' "$work/this.txt")
records=$(grep -c ' +0000 ' "$work/this.txt")
echo "compare_records: $headwords headwords, $records records of 1252 bytes, the same bytes as $reference's"
