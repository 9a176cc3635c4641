#!/usr/bin/env bash
# scripts/install-deps against stand-ins for dpkg, dpkg-query, apt-get and
# sudo: when installing what is missing would remove a package, it names the
# conflict, installs nothing, takes back a dpkg architecture that it added on
# that run and exits with 1; when nothing conflicts it installs without
# letting apt remove anything; standard output stays empty either way.
set -euo pipefail
root=${1:?usage: install_deps_test.sh PROJECT_SOURCE_DIR}
work=$(mktemp -d "${TMPDIR:-/tmp}/kivdict-install-deps.XXXXXX")
trap 'rm -rf "$work"' EXIT
fail() { echo "install_deps_test: $*" >&2; exit 1; }

# The script edits apt's sources only when no deb-src entry exists; a
# machine without one is not one to run this on.
if ! grep -rqs '^Types:.*deb-src' /etc/apt/sources.list.d/ && ! grep -qs '^deb-src' /etc/apt/sources.list; then
  echo "install_deps_test: skipped: no deb-src entry (scripts/install-deps has not run here)"
  exit 0
fi

mkdir -p "$work/bin" "$work/repo/scripts"
cp "$root/scripts/install-deps" "$work/repo/scripts/"
# The sources are there already, as after a first run.
for fetch in fetch-tomcrypt-source fetch-csv-source; do
  printf '#!/bin/sh\nexit 0\n' >"$work/repo/scripts/$fetch"
done
chmod +x "$work/repo/scripts/"*
# dpkg knows the architectures in $ARCHS.
cat >"$work/bin/dpkg" <<'STUB'
#!/bin/sh
echo "dpkg $*" >>"$CALLS"
[ "$1" = --print-foreign-architectures ] && printf '%s\n' $ARCHS
exit 0
STUB
# Every package is installed but cmake.
cat >"$work/bin/dpkg-query" <<'STUB'
#!/bin/sh
for last; do :; done
[ "$last" = cmake ] && exit 1
echo "install ok installed"
STUB
cat >"$work/bin/apt-get" <<'STUB'
#!/bin/sh
echo "apt-get $*" >>"$CALLS"
case " $* " in
  *" -s "*) [ -n "$REMOVES" ] && echo "Remv $REMOVES [12.2.0-14]"; echo "Inst cmake (3.25.1-1 Debian:12)";;
esac
echo "apt says something"
exit 0
STUB
printf '#!/bin/sh\nexec "$@"\n' >"$work/bin/sudo"
chmod +x "$work/bin/"*

run() {  # the packages apt would remove, the architectures dpkg knows
  : >"$work/calls"
  set +e
  CALLS="$work/calls" REMOVES="$1" ARCHS="${2-i386 arm64}" PATH="$work/bin:$PATH" \
    "$work/repo/scripts/install-deps" >"$work/out" 2>"$work/err"
  status=$?
  set -e
}

run gcc-aarch64-linux-gnu
[[ $status == 1 ]] || fail "a conflict gave status $status, not 1"
grep -q "would remove gcc-aarch64-linux-gnu" "$work/err" || fail "the conflict is not named: $(cat "$work/err")"
grep -q "nothing was changed" "$work/err" || fail "it does not say that nothing changed"
if grep -v -- ' -s ' "$work/calls" | grep -q 'apt-get install'; then
  fail "it installed in spite of the conflict: $(cat "$work/calls")"
fi
[[ ! -s $work/out ]] || fail "it printed on standard output: $(cat "$work/out")"
if grep -q -- '--remove-architecture' "$work/calls"; then
  fail "it took back an architecture that it had not added: $(cat "$work/calls")"
fi

# On a machine without arm64 the run adds it, and the conflict takes it back.
run gcc-aarch64-linux-gnu i386
[[ $status == 1 ]] || fail "a conflict gave status $status, not 1"
grep -qx 'dpkg --add-architecture arm64' "$work/calls" || fail "arm64 was not added: $(cat "$work/calls")"
grep -qx 'dpkg --remove-architecture arm64' "$work/calls" ||
  fail "the conflict left the added arm64 architecture: $(cat "$work/calls")"
if grep -q -- '--add-architecture i386\|--remove-architecture i386' "$work/calls"; then
  fail "it changed the i386 architecture that dpkg had: $(cat "$work/calls")"
fi

run ""
[[ $status == 0 ]] || fail "without a conflict it gave status $status: $(cat "$work/err")"
grep 'apt-get install' "$work/calls" | grep -v -- ' -s ' | grep -q -- '--no-remove' ||
  fail "apt-get install ran without --no-remove: $(cat "$work/calls")"
[[ ! -s $work/out ]] || fail "it printed on standard output: $(cat "$work/out")"
echo "install_deps_test: passed"
