#!/usr/bin/env bash
# Runs an example host and compares what it prints with the expected text.
#   run_example.sh EXPECTED COMMAND [ARG...]
# The command must exit with 0 and print exactly the expected lines (line
# ends of a Windows program are taken as plain ones).
set -euo pipefail
expected=$1
shift
actual=$("$@" | tr -d '\r') || {
  echo "$* exited with $?" >&2
  printf '%s\n' "$actual" >&2
  exit 1
}
if ! diff -u "$expected" <(printf '%s\n' "$actual"); then
  echo "output of $* differs from $expected (- expected, + actual)" >&2
  exit 1
fi
echo "output as expected: $*"
