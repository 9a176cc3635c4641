#!/usr/bin/env bash
# Compares the defined symbols of a shared library's dynamic symbol table
# with an expected list (one name a line, sorted).
#   check_exports.sh LIBRARY EXPECTED
set -euo pipefail
library=$1
expected=$2
actual=$(readelf --dyn-syms --wide "$library" |
  awk '$1 ~ /^[0-9]+:$/ && $7 != "UND" && $8 != "" { sub(/@.*/, "", $8); print $8 }' |
  sort -u)
if ! diff <(sort -u "$expected") <(printf '%s\n' "$actual"); then
  echo "exported symbols of $library differ from $expected (< expected, > actual)" >&2
  exit 1
fi
echo "$library exports exactly $(wc -l < "$expected") names"
