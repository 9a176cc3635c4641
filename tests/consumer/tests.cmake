# The example hosts, built against the libraries of this build and run with
# their output checked; the consumer test, which installs this build into a
# temporary prefix and builds the examples against the installed package,
# with CMake and with pkg-config; and (Linux) the subproject tests, in which
# a host project that uses CTest builds KivDict with add_subdirectory or
# FetchContent.
add_subdirectory("${PROJECT_SOURCE_DIR}/examples" "${PROJECT_BINARY_DIR}/examples")
get_property(_consumer_examples DIRECTORY "${PROJECT_SOURCE_DIR}/examples"
             PROPERTY BUILDSYSTEM_TARGETS)
foreach(_example IN LISTS _consumer_examples)
  target_link_libraries(${_example} PRIVATE kivdict_warnings)
endforeach()
set(_consumer_links "")
if(TARGET kivdict_static)
  set(_consumer_links _static)
endif()

set(_consumer_dir "${CMAKE_CURRENT_LIST_DIR}")
include(GNUInstallDirs)

# lookup_words reads two small dictionaries that the tool packs from
# fixture/*.jsonl; it looks up a word that both hold (three entries, so that
# its array grows twice), one of the first alone, one beyond ASCII (given in
# UTF-8, as a Linux host has it) and one that neither holds.
set(_consumer_words Haus Gruss Käse Weg)
string(REPLACE ";" " " _consumer_words_text "${_consumer_words}")

# What the consumer and the subproject tests build with, as this build does:
# a clang cross build (linux-aarch64) names its target on the compilers'
# command lines, and its programs run under its emulator.
set(_consumer_cflags "${CMAKE_C_FLAGS}")
set(_consumer_cxxflags "${CMAKE_CXX_FLAGS}")
if(CMAKE_C_COMPILER_TARGET)
  string(PREPEND _consumer_cflags "--target=${CMAKE_C_COMPILER_TARGET} ")
endif()
if(CMAKE_CXX_COMPILER_TARGET)
  string(PREPEND _consumer_cxxflags "--target=${CMAKE_CXX_COMPILER_TARGET} ")
endif()
string(JOIN " " _consumer_emulator ${CMAKE_CROSSCOMPILING_EMULATOR})
set(_consumer_build_args
    "source=${PROJECT_SOURCE_DIR}"
    "expected=${_consumer_dir}/expected"
    "generator=${CMAKE_GENERATOR}"
    "toolchain=${CMAKE_TOOLCHAIN_FILE}"
    "cflags=${_consumer_cflags}"
    "cxxflags=${_consumer_cxxflags}")
set(_consumer_args ${_consumer_build_args}
    "build=${PROJECT_BINARY_DIR}"
    "libdir=${CMAKE_INSTALL_LIBDIR}"
    "version=${PROJECT_VERSION}"
    "cc=${CMAKE_C_COMPILER}"
    "cxx=${CMAKE_CXX_COMPILER}"
    "static=$<TARGET_EXISTS:kivdict_static>")

if(NOT WIN32)
  foreach(_suffix IN ITEMS "" ${_consumer_links})
    add_test(NAME example_own_chain${_suffix}
             COMMAND "${_consumer_dir}/run_example.sh" "${_consumer_dir}/expected/own_chain.txt"
                     ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:own_chain${_suffix}>")
  endforeach()

  if(TARGET kivdict_tool)
    set(_consumer_dicts "${CMAKE_CURRENT_BINARY_DIR}/consumer/dicts")
    set(_consumer_packed "")
    foreach(_name IN ITEMS a b)
      set(_source "${_consumer_dir}/fixture/${_name}.jsonl")
      add_custom_command(OUTPUT "${_consumer_dicts}/${_name}.kdd"
        COMMAND "${CMAKE_COMMAND}" -E make_directory "${_consumer_dicts}"
        COMMAND kivdict_tool pack --quiet --force "${_source}" "${_consumer_dicts}/${_name}.kdd"
        DEPENDS kivdict_tool "${_source}"
        COMMENT "Packing the example dictionary ${_name}.kdd"
        VERBATIM)
      list(APPEND _consumer_packed "${_consumer_dicts}/${_name}.kdd")
    endforeach()
    add_custom_target(kivdict_example_dictionaries ALL DEPENDS ${_consumer_packed})
    foreach(_suffix IN ITEMS "" ${_consumer_links})
      add_test(NAME example_lookup_words${_suffix}
               COMMAND "${_consumer_dir}/run_example.sh"
                       "${_consumer_dir}/expected/lookup_words.txt"
                       ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:lookup_words${_suffix}>"
                       "${_consumer_dicts}/*.kdd"
                       ${_consumer_words})
    endforeach()
  endif()

  if(KIVDICT_INSTALL)
    add_test(NAME consumer_install
             COMMAND "${_consumer_dir}/consumer_test.sh" ${_consumer_args}
                     "ldflags=${CMAKE_EXE_LINKER_FLAGS}"
                     "emulator=${_consumer_emulator}"
                     "tool=$<TARGET_EXISTS:kivdict_tool>"
                     "fixture=${_consumer_dir}/fixture"
                     "words=${_consumer_words_text}"
                     "pcpath=$ENV{PKG_CONFIG_LIBDIR}")
    set_tests_properties(consumer_install PROPERTIES TIMEOUT 300)
  endif()

  foreach(_way IN ITEMS add_subdirectory FetchContent)
    string(TOLOWER "${_way}" _name)
    add_test(NAME consumer_${_name}
             COMMAND "${_consumer_dir}/subproject_test.sh" "way=${_way}"
                     ${_consumer_build_args} "emulator=${_consumer_emulator}")
    set_tests_properties(consumer_${_name} PROPERTIES TIMEOUT 300)
  endforeach()
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  # Windows under Wine: own_chain's callback crosses the DLL boundary in the
  # convention of the build; kivdict.dll lies beside the program.
  foreach(_suffix IN ITEMS "" ${_consumer_links})
    add_test(NAME example_own_chain${_suffix}
             COMMAND "${_consumer_dir}/run_example.sh" "${_consumer_dir}/expected/own_chain.txt"
                     ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:own_chain${_suffix}>")
  endforeach()
  if(KIVDICT_INSTALL)
    # scripts/wine-run tells a 64-bit program by its header.
    list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _consumer_emulator)
    add_test(NAME consumer_install
             COMMAND "${_consumer_dir}/consumer_test.sh" ${_consumer_args}
                     "windows=1"
                     "emulator=${_consumer_emulator}"
                     "tool=$<TARGET_EXISTS:kivdict_tool>"
                     "objdump=${CMAKE_OBJDUMP}"
                     "names=${KIVDICT_EXPORTS_DIR}/exports.names")
    set_tests_properties(consumer_install PROPERTIES TIMEOUT 300)
  endif()
endif()

# The static library's ten functions are the host's to export (Linux; on
# Windows a host DLL's .def does it, as consumer_install shows).
if(TARGET kivdict_static AND NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  separate_arguments(_static_exports_flags UNIX_COMMAND "${CMAKE_C_FLAGS}")
  add_test(NAME static_library_exports_are_the_hosts
           COMMAND "${CMAKE_CURRENT_LIST_DIR}/static_exports_test.sh" "${CMAKE_C_COMPILER}"
                   "$<TARGET_FILE:kivdict_static>" "${KIVDICT_EXPORTS_DIR}/exports.names"
                   ${_static_exports_flags} -ltomcrypt -lstdc++ -lm)
endif()
