#!/usr/bin/env bash
# Checks a Windows DLL's export table against an expected list of names (one
# a line), and that the DLL needs no DLL besides the system's own (its C and
# C++ runtime are linked in).
#   check_dll_exports.sh OBJDUMP DLL EXPECTED
set -euo pipefail
objdump=$1
dll=$2
expected=$3

table=$("$objdump" -p "$dll")
actual=$(printf '%s\n' "$table" |
  awk '/^\[Ordinal\/Name Pointer\] Table/ { on = 1; next }
       on && /^[[:space:]]*\[ *[0-9]+\]/ { print $NF; next }
       on { on = 0 }' | sort)
if ! diff <(sort -u "$expected") <(printf '%s\n' "$actual"); then
  echo "exported names of $dll differ from $expected (< expected, > actual)" >&2
  exit 1
fi

imports=$(printf '%s\n' "$table" | sed -n 's/^[[:space:]]*DLL Name: //p' | sort -u)
unexpected=$(printf '%s\n' "$imports" | grep -viE '^(kernel32|msvcrt|user32|advapi32)\.dll$' || true)
if [[ -n $unexpected ]]; then
  echo "$dll needs DLLs that a Windows host does not have: $unexpected" >&2
  exit 1
fi
echo "$dll exports exactly the $(wc -l < "$expected") names and imports only: $(echo $imports)"
