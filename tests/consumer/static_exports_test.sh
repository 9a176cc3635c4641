#!/usr/bin/env bash
# A host's own shared library that links libkivdict.a exports exactly what
# its version script names: the ten functions when it names them, none when
# it hides everything.
#   static_exports_test.sh CC ARCHIVE EXPORTS_NAMES [LIBS...]
set -euo pipefail
cc=$1
archive=$2
names=$3
shift 3
work=$(mktemp -d "${TMPDIR:-/tmp}/kivdict-static-exports.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "static_exports_test: $*" >&2; exit 1; }

# The host's library refers to the ten, as a wrapper would.
{
  echo '#include <stddef.h>'
  while read -r name; do echo "extern void $name(void);"; done <"$names"
  echo 'void *host_functions[] = {'
  while read -r name; do echo "  (void *)$name,"; done <"$names"
  echo '  NULL};'
} >"$work/host.c"
{
  echo '{ global:'
  while read -r name; do echo "  $name;"; done <"$names"
  echo '  host_functions;'
  echo 'local: *; };'
} >"$work/exports.map"
echo '{ global: host_functions; local: *; };' >"$work/hidden.map"

"$cc" -shared -fPIC -o "$work/libexports.so" "$work/host.c" "$archive" \
  -Wl,--version-script="$work/exports.map" "$@"
"$cc" -shared -fPIC -o "$work/libhidden.so" "$work/host.c" "$archive" \
  -Wl,--version-script="$work/hidden.map" "$@"

exported=$(nm -D --defined-only "$work/libexports.so" | awk '{print $3}' | sort)
expected=$( (cat "$names"; echo host_functions) | sort)
[[ $exported == "$expected" ]] ||
  fail "the host's library exports $(echo $exported), not the ten and its own"
hidden=$(nm -D --defined-only "$work/libhidden.so" | awk '{print $3}' | sort)
[[ $hidden == host_functions ]] || fail "with local: * it exports $(echo $hidden)"
echo "static_exports_test: a host's shared library exports what its version script says"
