#!/usr/bin/env bash
# The export list and the code agree: the public header declares, and
# api/exports.cpp defines, exactly the functions of the list (one name a
# line, sorted).
#   check_declared_exports.sh NAMES HEADER EXPORTS_CPP
set -euo pipefail
names=$1
status=0
for file in "$2" "$3"; do
  found=$(grep -oE 'KIVDICT_API [A-Za-z_ ]+ KIVDICT_CALL [A-Za-z_][A-Za-z0-9_]*\(' "$file" |
    sed -E 's/.*KIVDICT_CALL ([A-Za-z0-9_]+)\($/\1/' | sort)
  if ! diff <(sort -u "$names") <(printf '%s\n' "$found"); then
    echo "the functions of $file differ from $names (< list, > file)" >&2
    status=1
  fi
done
[[ $status == 0 ]] && echo "the header and exports.cpp have exactly the $(wc -l < "$names") exports"
exit $status
