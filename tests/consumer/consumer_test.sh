#!/usr/bin/env bash
# Installs a KivDict build tree into a fresh temporary prefix and builds the
# example hosts against that prefix alone: as a CMake project with
# find_package(KivDict CONFIG), linking the shared library and, when the
# build has it, the static one; and, by hand, with the flags that pkg-config
# gives for kivdict.pc and kivdict-static.pc, as the README shows. Each
# build's programs run from the prefix and must print the expected output,
# and must need the shared library or not need it, as they were linked.
# A C++ host is built too. For a Windows build the programs run under Wine,
# with kivdict.dll copied beside them as a Windows host ships it; for a Linux
# cross build (linux-aarch64) under qemu-user.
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
#     cxx, cxxflags  C++ compiler and flags of the C++ host
#     ldflags     the linker flags of those two builds (a cross build's lld)
#     emulator    the program that runs the build's programs (Wine, qemu-user),
#                 or empty: they run as they are
#     static      1 when the build has the static library
#     tool        1 when the build has the kivdict tool, which must then be
#                 installed too
#     fixture     directory of JSON Lines sources that the installed tool
#                 packs for lookup_words (empty, or no tool: not run)
#     words       the words lookup_words looks up, separated by spaces
#     pcpath      pkg-config's directories for the system's packages (empty:
#                 pkg-config's own)
#   Windows builds only:
#     windows     1
#     objdump     the MinGW objdump, to read import tables
#     names       the export names, one a line (the .def file's content)
set -euo pipefail

declare -A arg=([toolchain]="" [cflags]="" [cxxflags]="" [ldflags]="" [static]=0 [tool]=0 [fixture]="" [words]=""
                [pcpath]="" [windows]=0 [emulator]="" [cxx]="" [objdump]="" [names]="")
for kv in "$@"; do
  arg[${kv%%=*}]=${kv#*=}
done
here=$(cd "$(dirname "$0")" && pwd)
unset DESTDIR PKG_CONFIG_PATH LD_LIBRARY_PATH

work=$(mktemp -d "${TMPDIR:-/tmp}/kivdict-consumer.XXXXXX")
trap 'rm -rf "$work"' EXIT
prefix=$work/prefix
libdir=$prefix/${arg[libdir]}
windows=${arg[windows]}
static=${arg[static]}
read -r -a emulator <<<"${arg[emulator]}"
read -r -a cflags <<<"${arg[cflags]}"
read -r -a cxxflags <<<"${arg[cxxflags]}"
read -r -a ldflags <<<"${arg[ldflags]}"

# The warnings every host build here is held to.
warn=(-Wall -Wextra -Wpedantic -Werror)

step() { echo "---- $*"; }
fail() { echo "$*" >&2; exit 1; }

step "install into an empty prefix"
cmake --install "${arg[build]}" --prefix "$prefix" >"$work/install.log"

# What a host needs is there, and nothing of the inside.
needed=(include/kivdict/kivdict.h include/kivdict/kivdict_codepage.h
        "${arg[libdir]}/cmake/KivDict/KivDictConfig.cmake"
        "${arg[libdir]}/cmake/KivDict/KivDictConfigVersion.cmake"
        "${arg[libdir]}/pkgconfig/kivdict.pc")
if [[ $windows == 1 ]]; then
  needed+=(bin/kivdict.dll "${arg[libdir]}/libkivdict.dll.a" "${arg[libdir]}/kivdict.def")
else
  needed+=("${arg[libdir]}/libkivdict.so")
fi
if [[ $static == 1 ]]; then
  needed+=("${arg[libdir]}/libkivdict.a" "${arg[libdir]}/pkgconfig/kivdict-static.pc"
           "${arg[libdir]}/cmake/KivDict/KivDictStaticTargets.cmake")
fi
for f in "${needed[@]}"; do
  [[ -e $prefix/$f ]] || fail "missing from the install: $f"
done
unexpected=$(cd "$prefix" && find . -name '*.a' ! -name libkivdict.a ! -name libkivdict.dll.a -o \
             -path './include/*' -type f ! -name kivdict.h ! -name kivdict_codepage.h)
[[ -z $unexpected ]] || fail "installed but internal: $unexpected"

if [[ $windows == 1 ]]; then
  # The .def file names the ten exports (the __stdcall one with the byte
  # counts of their decorated names).
  defnames=$(sed -n 's/^ \{4\}\([A-Za-z_0-9]*\).*/\1/p' "$libdir/kivdict.def" | sort)
  diff <(sort "${arg[names]}") <(printf '%s\n' "$defnames") ||
    fail "the installed kivdict.def does not list exactly the exports"
else
  soname=$(readelf -d "$libdir/libkivdict.so" | sed -n 's/.*Library soname: \[\(.*\)\]/\1/p')
  major=${arg[version]%%.*}
  if [[ $soname != "libkivdict.so.$major" || ! -e $libdir/$soname ||
        ! -e $libdir/libkivdict.so.${arg[version]} ]]; then
    fail "soname '$soname' or its links do not follow version ${arg[version]}"
  fi
fi

# The installed tool names the project version and packs the dictionaries
# that lookup_words reads; on Windows it is kivdict.exe, which needs no DLL
# but the system's.
pattern=""
tool_program=$prefix/bin/kivdict
[[ $windows == 1 ]] && tool_program+=.exe
if [[ ${arg[tool]} == 1 && ! -x $tool_program ]]; then
  fail "the build has the tool, but it is not installed as bin/${tool_program##*/}"
fi
if [[ -x $tool_program ]]; then
  [[ -n $(find "$prefix" -path '*/man1/kivdict.1') ]] ||
    fail "the tool is installed without its manual page"
  tool_version=$("${emulator[@]}" "$tool_program" --version | head -n 1 | tr -d '\r')
  [[ $tool_version == "kivdict ${arg[version]}" ]] || fail "the installed tool says '$tool_version'"
  if [[ $windows == 1 ]]; then
    unexpected=$("${arg[objdump]}" -p "$tool_program" | sed -n 's/^[[:space:]]*DLL Name: //p' |
                 grep -viE '^(kernel32|msvcrt|shell32)\.dll$' || true)
    [[ -z $unexpected ]] || fail "the installed kivdict.exe needs DLLs that Windows does not have: $unexpected"
  fi
  if [[ -n ${arg[fixture]} ]]; then
    mkdir -p "$work/dicts"
    for source in "${arg[fixture]}"/*.jsonl; do
      name=$(basename "$source" .jsonl)
      "${emulator[@]}" "$tool_program" pack "$source" "$work/dicts/$name.kdd" >/dev/null
    done
    pattern=$work/dicts/*.kdd
  fi
fi

# The libraries a program needs: NEEDED entries, or the DLLs it imports.
needs() {
  if [[ $windows == 1 ]]; then
    "${arg[objdump]}" -p "$1" | sed -n 's/^[[:space:]]*DLL Name: //p'
  else
    readelf -d "$1" | sed -n 's/.*(NEEDED).*\[\(.*\)\]/\1/p'
  fi
}

# Runs a program (under the emulator, if any) with the expected output of
# example $1.
run_example() {
  local example=$1
  shift
  "$here/run_example.sh" "${arg[expected]}/$example.txt" "${emulator[@]}" "$@"
}

# The shared objects that the dynamic loader maps for program $1 (under
# qemu-user, the emulated program's loader is asked, through QEMU_SET_ENV:
# the variable itself would ask the loader of the emulator).
loaded_objects() {
  if [[ ${#emulator[@]} -gt 0 ]]; then
    QEMU_SET_ENV=LD_TRACE_LOADED_OBJECTS=1 "${emulator[@]}" "$1"
  else
    LD_TRACE_LOADED_OBJECTS=1 "$1"
  fi
}

# Checks and runs the examples in $1, linked as $2 (shared or static; the
# suffix of their names is $3).
run_examples() {
  local bin=$1 linked=$2 suffix=$3
  local program=$bin/own_chain$suffix
  [[ $windows == 1 ]] && program+=.exe
  if [[ $linked == static ]]; then
    if needs "$program" | grep -qi kivdict; then
      fail "$program is linked with the static library but needs $(needs "$program" | tr '\n' ' ')"
    fi
  elif [[ $windows == 1 ]]; then
    needs "$program" | grep -qx kivdict.dll || fail "$program does not import kivdict.dll"
    cp "$prefix/bin/kivdict.dll" "$bin/"
  else
    local loaded
    loaded=$(loaded_objects "$program" | awk '/libkivdict/ { print $3 }')
    [[ $(realpath "$loaded") == "$(realpath "$libdir")"/* ]] ||
      fail "$program loads libkivdict from '$loaded', not from the prefix"
  fi
  run_example own_chain "$program"
  if [[ -n $pattern ]]; then
    # shellcheck disable=SC2086 # the words are meant to be split
    run_example lookup_words "$bin/lookup_words$suffix" "$pattern" ${arg[words]}
  fi
}

step "CMake: find_package(KivDict CONFIG) from the prefix"
cmake_args=(-G "${arg[generator]}" -DCMAKE_PREFIX_PATH="$prefix"
            -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DCMAKE_BUILD_TYPE=Release
            "-DCMAKE_C_FLAGS=${arg[cflags]} ${warn[*]}")
if [[ -n ${arg[toolchain]} ]]; then
  cmake_args+=(-DCMAKE_TOOLCHAIN_FILE="${arg[toolchain]}")
fi
cmake -S "${arg[source]}/examples" -B "$work/cmake" "${cmake_args[@]}" >"$work/cmake.log" ||
  { cat "$work/cmake.log" >&2; exit 1; }
found=$(sed -n 's/^KivDict_DIR:PATH=//p' "$work/cmake/CMakeCache.txt")
[[ $(realpath "$found") == "$(realpath "$prefix")"/* ]] ||
  fail "find_package found KivDict in '$found', not in the prefix"
cmake --build "$work/cmake" >"$work/build.log" 2>&1 || { cat "$work/build.log" >&2; exit 1; }
run_examples "$work/cmake" shared ""
if [[ $static == 1 ]]; then
  step "CMake: KivDict::kivdict_static"
  run_examples "$work/cmake" static _static
fi

if [[ $windows == 0 ]]; then
  step "CMake: the version file and the components"
  mkdir -p "$work/version"
  cat >"$work/version/CMakeLists.txt" <<'CMAKE'
cmake_minimum_required(VERSION 3.20)
project(KivDictVersionCheck LANGUAGES NONE)
find_package(KivDict ${WANTED} CONFIG QUIET COMPONENTS ${COMPONENTS})
if(KivDict_FOUND)
  file(WRITE "${CMAKE_BINARY_DIR}/found" "found ${KivDict_VERSION}")
else()
  file(WRITE "${CMAKE_BINARY_DIR}/found" "refused ${KivDict_CONSIDERED_VERSIONS}")
endif()
CMAKE
  check_version() {  # wanted version, components, expected "found|refused version"
    rm -rf "$work/version/build"
    cmake -S "$work/version" -B "$work/version/build" -DCMAKE_PREFIX_PATH="$prefix" \
          -DCMAKE_FIND_USE_PACKAGE_REGISTRY=OFF -DWANTED="$1" -DCOMPONENTS="$2" >/dev/null
    local got
    got=$(cat "$work/version/build/found")
    [[ $got == "$3" ]] || fail "find_package(KivDict $1 COMPONENTS $2): '$got', expected '$3'"
  }
  check_version "${arg[version]}" shared "found ${arg[version]}"
  check_version "$major" "" "found ${arg[version]}"
  check_version "$((major + 1))" "" "refused ${arg[version]}"
  if [[ $static == 1 ]]; then
    check_version "$major" "shared;static" "found ${arg[version]}"
  else
    check_version "$major" static "refused ${arg[version]}"
  fi
fi

step "pkg-config: kivdict.pc from the prefix"
export PKG_CONFIG_LIBDIR=$libdir/pkgconfig
if [[ $static == 1 && $windows == 0 ]]; then
  # kivdict-static.pc requires LibTomCrypt's .pc file, among the system's.
  system=${arg[pcpath]:-$(pkg-config --variable pc_path pkg-config)}
  PKG_CONFIG_LIBDIR+=:$system
fi
modversion=$(pkg-config --modversion kivdict)
[[ $modversion == "${arg[version]}" ]] ||
  fail "pkg-config says version '$modversion', expected '${arg[version]}'"
mkdir -p "$work/pc" "$work/pc-static" "$work/pc-runpath" "$work/cxx"
# The C examples in C99: $1 the .pc module, $2 the output directory, then
# the further flags.
pc_build() {
  local module=$1 out=$2
  shift 2
  local pc_cflags pc_libs example suffix=""
  read -r -a pc_cflags <<<"$(pkg-config --cflags "$module")"
  read -r -a pc_libs <<<"$(pkg-config --libs "$module")"
  [[ $windows == 1 ]] && suffix=.exe
  for example in own_chain lookup_words; do
    "${arg[cc]}" "${cflags[@]}" "${pc_cflags[@]}" -o "$out/$example$suffix" \
      "${arg[source]}/examples/$example.c" "${pc_libs[@]}" -std=c99 "${warn[@]}" \
      "${ldflags[@]}" "$@"
  done
}
# The C++ host in C++98, with kivdict.pc: $1 the program, then the further
# flags.
cxx_host() {
  local out=$1
  shift
  local pc_cflags pc_libs
  read -r -a pc_cflags <<<"$(pkg-config --cflags kivdict)"
  read -r -a pc_libs <<<"$(pkg-config --libs kivdict)"
  "${arg[cxx]}" "${cxxflags[@]}" -std=c++98 "${warn[@]}" "${pc_cflags[@]}" -o "$out" \
    "$here/cxx_host.cpp" "${pc_libs[@]}" "${ldflags[@]}" "$@"
}
if [[ $windows == 1 ]]; then
  pc_build kivdict "$work/pc"
  run_examples "$work/pc" shared ""
  if [[ $static == 1 ]]; then
    step "pkg-config: kivdict-static.pc, linked with -static"
    pc_build kivdict-static "$work/pc-static" -static
    run_examples "$work/pc-static" static ""
  fi
  step "a C++ host, with the C++ runtime linked in (-static)"
  cxx_host "$work/cxx/cxx_host.exe" -static
  cp "$prefix/bin/kivdict.dll" "$work/cxx/"
  unexpected=$(needs "$work/cxx/cxx_host.exe" | grep -viE '^(kernel32|msvcrt|kivdict)\.dll$' || true)
  [[ -z $unexpected ]] || fail "the C++ host needs DLLs that a Windows host does not have: $unexpected"
  run_example cxx_host "$work/cxx/cxx_host.exe"
  # Without it the program needs the toolchain's runtime DLLs, and on a
  # machine without them it does not start (as the README says).
  cxx_host "$work/cxx/cxx_host_runtime.exe"
  needs "$work/cxx/cxx_host_runtime.exe" | grep -qi '^libstdc++-6\.dll$' ||
    fail "a C++ host linked without -static does not need libstdc++-6.dll any more; see the README"
else
  # As the README shows it: the library's directory as the program's run
  # path, or on LD_LIBRARY_PATH when the program runs.
  pc_build kivdict "$work/pc" "-Wl,-rpath,$libdir"
  run_examples "$work/pc" shared ""
  pc_build kivdict "$work/pc-runpath"
  LD_LIBRARY_PATH=$libdir run_examples "$work/pc-runpath" shared ""
  if [[ $static == 1 ]]; then
    step "pkg-config: kivdict-static.pc"
    pc_build kivdict-static "$work/pc-static"
    run_examples "$work/pc-static" static ""
  fi
  step "a C++ host"
  cxx_host "$work/cxx/cxx_host" "-Wl,-rpath,$libdir"
  run_example cxx_host "$work/cxx/cxx_host"
fi

echo "consumer test passed"
