#!/usr/bin/env bash
# Compiles header_compile.c, and with it both public headers, in MSVC's C
# and C++ dialects (clang-cl /TC and /TP) for 32- and 64-bit Windows, at
# /W4 with warnings as errors, syntax only, for a shared-library, a
# static-library and a __stdcall host.
#   compile_header_msvc.sh CLANG_CL INCLUDE_DIR
set -euo pipefail
compiler=$1
include=$2
here=$(cd "$(dirname "$0")" && pwd)
for target in i686-pc-windows-msvc x86_64-pc-windows-msvc; do
  for language in /TC /TP; do
    for variant in "" /DKIVDICT_STATIC /DKIVDICT_STDCALL; do
      # shellcheck disable=SC2086 # the variant is one word or none
      "$compiler" --target="$target" $language /W4 /WX /Zs $variant /I "$include" \
        -- "$here/header_compile.c"
    done
  done
done
echo "$compiler: the headers compile without a warning in MSVC's C and C++"
