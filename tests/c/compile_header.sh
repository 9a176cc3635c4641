#!/usr/bin/env bash
# Compiles header_compile.c, and with it both public headers, in one language
# standard with one compiler, with warnings as errors, syntax only: for a
# shared-library host, for a static-library host (KIVDICT_STATIC) and for a
# __stdcall host (KIVDICT_STDCALL, which matters on 32-bit Windows).
#   compile_header.sh COMPILER LANGUAGE STANDARD INCLUDE_DIR [FLAGS...]
# LANGUAGE is c or c++; STANDARD a -std= value (c89, c++98, ...).
set -euo pipefail
compiler=$1
language=$2
standard=$3
include=$4
shift 4
here=$(cd "$(dirname "$0")" && pwd)

warnings=(-Wall -Wextra -pedantic -Werror -Wundef -Wshadow -Wcast-qual -Wconversion
          -Wsign-conversion)
if [[ $language == c ]]; then
  warnings+=(-Wstrict-prototypes -Wmissing-prototypes)
fi
for variant in "" -DKIVDICT_STATIC -DKIVDICT_STDCALL; do
  # shellcheck disable=SC2086 # the variant is one word or none
  "$compiler" "$@" -x "$language" -std="$standard" -fsyntax-only "${warnings[@]}" $variant \
    -I "$include" "$here/header_compile.c"
done
echo "$compiler -std=$standard: the headers compile without a warning"
