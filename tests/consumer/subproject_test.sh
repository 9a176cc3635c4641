#!/usr/bin/env bash
# Builds the host project in subproject/, which takes KivDict in with
# add_subdirectory or FetchContent (from this source tree, no download), and
# checks that KivDict stays a library there: its tests are not registered
# with the host's CTest, its tool and the tool's and tests' dependencies are
# not looked for, it installs nothing into the host's install; and that the
# host's programs, linked with KivDict::kivdict and KivDict::kivdict_static,
# run as expected.
#   subproject_test.sh KEY=VALUE...
#     way        add_subdirectory or FetchContent
#     source     the KivDict source tree
#     expected   directory of the expected outputs
#     generator  CMake generator
#     toolchain  toolchain file, or empty
#     cflags, cxxflags  the compilers' flags
#     emulator   the program that runs the build's programs (a cross build's
#                qemu-user), or empty
set -euo pipefail

declare -A arg=([toolchain]="" [cflags]="" [cxxflags]="" [emulator]="")
for kv in "$@"; do
  arg[${kv%%=*}]=${kv#*=}
done
here=$(cd "$(dirname "$0")" && pwd)
unset DESTDIR
read -r -a emulator <<<"${arg[emulator]}"

work=$(mktemp -d "${TMPDIR:-/tmp}/kivdict-subproject.XXXXXX")
trap 'rm -rf "$work"' EXIT
build=$work/build
fail() { echo "$*" >&2; exit 1; }

cmake_args=(-G "${arg[generator]}" -DCMAKE_BUILD_TYPE=Debug
            -DKIVDICT_WAY="${arg[way]}" -DKIVDICT_SOURCE="${arg[source]}"
            -DKIVDICT_EXPECTED="${arg[expected]}" -DKIVDICT_RUN_EXAMPLE="$here/run_example.sh"
            "-DCMAKE_C_FLAGS=${arg[cflags]}" "-DCMAKE_CXX_FLAGS=${arg[cxxflags]}")
if [[ -n ${arg[toolchain]} ]]; then
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="${arg[toolchain]}")
fi
echo "---- configure the host project (KivDict by ${arg[way]})"
cmake -S "$here/subproject" -B "$build" "${cmake_args[@]}" >"$work/configure.log" 2>&1 ||
  { cat "$work/configure.log" >&2; exit 1; }

cache=$build/CMakeCache.txt
for setting in KIVDICT_BUILD_TESTS:BOOL=OFF KIVDICT_BUILD_TOOLS:BOOL=OFF KIVDICT_INSTALL:BOOL=OFF; do
  grep -qx "$setting" "$cache" || fail "the subproject's default is not $setting"
done
if grep -E '^(GTest|CLI11|nlohmann_json)_DIR:' "$cache"; then
  fail "the subproject looked for the tests' or the tool's dependencies"
fi
tests=$(ctest --test-dir "$build" -N | sed -n 's/^ *Test *#[0-9]*: //p' | sort | tr '\n' ' ')
[[ $tests == "host_kivdict host_kivdict_static " ]] ||
  fail "the host's CTest has the tests '$tests', expected only its own two"

echo "---- build and test the host project"
cmake --build "$build" -j 2 >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
if find "$build" -name 'kivdict' -type f -perm -u+x | grep -q .; then
  fail "the subproject built the kivdict tool"
fi
ctest --test-dir "$build" --output-on-failure

echo "---- install the host project"
cmake --install "$build" --prefix "$work/prefix" >/dev/null
installed=$(cd "$work/prefix" && find . -type f | sort | tr '\n' ' ')
[[ $installed == "./bin/host_kivdict_static " ]] ||
  fail "the host's install holds '$installed', expected only its own program"
readelf -d "$work/prefix/bin/host_kivdict_static" | grep -q 'NEEDED.*libkivdict' &&
  fail "host_kivdict_static needs the shared library"
"$here/run_example.sh" "${arg[expected]}/own_chain.txt" "${emulator[@]}" \
  "$work/prefix/bin/host_kivdict_static"
echo "subproject test (${arg[way]}) passed"
