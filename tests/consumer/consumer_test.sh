#!/usr/bin/env bash
# Installs a KivDict build tree into a fresh temporary prefix and builds the
# example hosts against that prefix alone, twice: as a CMake project with
# find_package(KivDict CONFIG) and, by hand, with the flags that pkg-config
# gives for kivdict.pc. Each build's programs run from the prefix and must
# print the expected output.
#
#   consumer_test.sh KEY=VALUE...
#     build       the KivDict build tree to install
#     source      the KivDict source tree (for examples/)
#     expected    directory of the expected outputs
#     libdir      the install library directory, relative to the prefix
#     version     the project version
#     generator   CMake generator for the consumer project
#     toolchain   toolchain file, or empty
#     cc, cflags  C compiler and flags of the pkg-config build
#     tool        1 when the build has the kivdict tool, which must then be
#                 installed too
#     fixture     directory of JSON Lines sources that the installed tool
#                 packs for lookup_words (empty, or no tool: not run)
#     words       the words lookup_words looks up, separated by spaces
set -euo pipefail

declare -A arg=([toolchain]="" [cflags]="" [tool]=0 [fixture]="" [words]="")
for kv in "$@"; do
  arg[${kv%%=*}]=${kv#*=}
done
here=$(cd "$(dirname "$0")" && pwd)
unset DESTDIR PKG_CONFIG_PATH LD_LIBRARY_PATH

work=$(mktemp -d "${TMPDIR:-/tmp}/kivdict-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
libdir=$prefix/${arg[libdir]}

step() { echo "---- $*"; }

step "install into an empty prefix"
cmake --install "${arg[build]}" --prefix "$prefix" >"$work/install.log"

# What a host needs is there, and nothing of the inside.
for f in "include/kivdict/kivdict.h" "${arg[libdir]}/libkivdict.so" \
         "${arg[libdir]}/cmake/KivDict/KivDictConfig.cmake" \
         "${arg[libdir]}/cmake/KivDict/KivDictConfigVersion.cmake" \
         "${arg[libdir]}/pkgconfig/kivdict.pc"; do
  [[ -e $prefix/$f ]] || { echo "missing from the install: $f" >&2; exit 1; }
done
unexpected=$(cd "$prefix" && find . -name '*.a' -o -path './include/*' -type f \
             ! -path './include/kivdict/kivdict.h')
if [[ -n $unexpected ]]; then
  echo "installed but internal: $unexpected" >&2
  exit 1
fi
soname=$(readelf -d "$libdir/libkivdict.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
major=${arg[version]%%.*}
if [[ $soname != "libkivdict.so.$major" || ! -e $libdir/$soname ||
      ! -e $libdir/libkivdict.so.${arg[version]} ]]; then
  echo "soname '$soname' or its links do not follow version ${arg[version]}" >&2
  exit 1
fi

# The installed tool names the project version and packs the dictionaries
# that lookup_words reads.
pattern=""
if [[ ${arg[tool]} == 1 && ! -x $prefix/bin/kivdict ]]; then
  echo "the build has the tool, but it is not installed as bin/kivdict" >&2
  exit 1
fi
if [[ -x $prefix/bin/kivdict ]]; then
  if [[ -z $(find "$prefix" -path '*/man1/kivdict.1') ]]; then
    echo "the tool is installed without its manual page" >&2
    exit 1
  fi
  tool_version=$("$prefix/bin/kivdict" --version | head -n 1)
  if [[ $tool_version != "kivdict ${arg[version]}" ]]; then
    echo "the installed tool says '$tool_version'" >&2
    exit 1
  fi
  if [[ -n ${arg[fixture]} ]]; then
    mkdir -p "$work/dicts"
    for source in "${arg[fixture]}"/*.jsonl; do
      name=$(basename "$source" .jsonl)
      "$prefix/bin/kivdict" pack "$source" "$work/dicts/$name.kdd" >/dev/null
    done
    pattern=$work/dicts/*.kdd
  fi
fi

# Runs both examples built in $1 and checks that they take the library from
# the prefix.
run_examples() {
  local bin=$1
  local loaded
  loaded=$(LD_TRACE_LOADED_OBJECTS=1 "$bin/own_chain" | awk '/libkivdict/ { print $3 }')
  if [[ $(realpath "$loaded") != "$(realpath "$libdir")"/* ]]; then
    echo "$bin/own_chain loads libkivdict from '$loaded', not from the prefix" >&2
    exit 1
  fi
  "$here/run_example.sh" "${arg[expected]}/own_chain.txt" "$bin/own_chain"
  if [[ -n $pattern ]]; then
    # shellcheck disable=SC2086 # the words are meant to be split
    "$here/run_example.sh" "${arg[expected]}/lookup_words.txt" \
      "$bin/lookup_words" "$pattern" ${arg[words]}
  fi
}

step "CMake: find_package(KivDict CONFIG) from the prefix"
cmake_args=(-G "${arg[generator]}" -DCMAKE_PREFIX_PATH="$prefix"
            -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_C_FLAGS=${arg[cflags]} -Wall -Wextra -Wpedantic -Werror")
if [[ -n ${arg[toolchain]} ]]; then
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="${arg[toolchain]}")
fi
cmake -S "${arg[source]}/examples" -B "$work/cmake" "${cmake_args[@]}" >"$work/cmake.log" ||
  { cat "$work/cmake.log" >&2; exit 1; }
found=$(sed -n 's/^KivDict_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")
if [[ $(realpath "$found") != "$(realpath "$prefix")"/* ]]; then
  echo "find_package found KivDict in '$found', not in the prefix" >&2
  exit 1
fi
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
run_examples "$work/cmake"

step "CMake: the version file"
mkdir -p "$work/version"
cat >"$work/version/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(KivDictVersionCheck LANGUAGES NONE)
find_package(KivDict ${WANTED} CONFIG QUIET)
if(KivDict_FOUND)
  file(WRITE "${CMAKE_BINARY_DIR}/found" "found ${KivDict_VERSION}")
else()
  file(WRITE "${CMAKE_BINARY_DIR}/found" "refused ${KivDict_CONSIDERED_VERSIONS}")
endif()
CMAKE
check_version() {  # wanted version, expected "found|refused version"
  rm -rf "$work/version/build"
  cmake -S "$work/version" -B "$work/version/build" -DCMAKE_PREFIX_PATH="$prefix" \
        -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DWANTED="$1" >/dev/null
  local got
  got=$(cat "$work/version/build/found")
  if [[ $got != "$2" ]]; then
    echo "find_package(KivDict $1): '$got', expected '$2'" >&2
    exit 1
  fi
}
check_version "${arg[version]}" "found ${arg[version]}"
check_version "$major" "found ${arg[version]}"
check_version "$((major + 1))" "refused ${arg[version]}"

step "pkg-config: kivdict.pc from the prefix"
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
modversion=$(pkg-config --modversion kivdict)
if [[ $modversion != "${arg[version]}" ]]; then
  echo "pkg-config says version '$modversion', expected '${arg[version]}'" >&2
  exit 1
fi
read -r -a pc_cflags <<<"$(pkg-config --cflags kivdict)"
read -r -a pc_libs <<<"$(pkg-config --libs kivdict)"
read -r -a cflags <<<"${arg[cflags]}"
mkdir -p "$work/pc"
for example in own_chain lookup_words; do
  "${arg[cc]}" "${cflags[@]}" -std=c99 -Wall -Wextra -Wpedantic -Werror "${pc_cflags[@]}" \
    -o "$work/pc/$example" "${arg[source]}/examples/$example.c" "${pc_libs[@]}" \
    "-Wl,-rpath,$libdir"
done
run_examples "$work/pc"

echo "consumer test passed"
