# The example hosts, built against the library of this build and run with
# their output checked; and the consumer test, which installs this build into
# a temporary prefix and builds the examples against the installed package,
# with CMake and with pkg-config.
add_subdirectory("${PROJECT_SOURCE_DIR}/examples" "${CMAKE_BINARY_DIR}/examples")
foreach(_example IN ITEMS lookup_words own_chain)
  target_link_libraries(${_example} PRIVATE kivdict_warnings)
endforeach()

set(_consumer_dir "${CMAKE_CURRENT_LIST_DIR}")
include(GNUInstallDirs)

# lookup_words reads two small dictionaries that the tool packs from
# fixture/*.jsonl; it looks up a word that both hold (three entries, so that
# its array grows twice), one of the first alone and one that neither holds.
set(_consumer_words Haus Gruss Weg)
string(REPLACE ";" " " _consumer_words_text "${_consumer_words}")

if(NOT WIN32)
  add_test(NAME example_own_chain
           COMMAND "${_consumer_dir}/run_example.sh" "${_consumer_dir}/expected/own_chain.txt"
                   "$<TARGET_FILE:own_chain>")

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
    add_test(NAME example_lookup_words
             COMMAND "${_consumer_dir}/run_example.sh"
                     "${_consumer_dir}/expected/lookup_words.txt"
                     "$<TARGET_FILE:lookup_words>" "${_consumer_dicts}/*.kdd" ${_consumer_words})
  endif()

  add_test(NAME consumer_install
           COMMAND "${_consumer_dir}/consumer_test.sh"
                   "build=${CMAKE_BINARY_DIR}"
                   "source=${PROJECT_SOURCE_DIR}"
                   "expected=${_consumer_dir}/expected"
                   "libdir=${CMAKE_INSTALL_LIBDIR}"
                   "version=${PROJECT_VERSION}"
                   "generator=${CMAKE_GENERATOR}"
                   "toolchain=${CMAKE_TOOLCHAIN_FILE}"
                   "cc=${CMAKE_C_COMPILER}"
                   "cflags=${CMAKE_C_FLAGS}"
                   "tool=$<TARGET_EXISTS:kivdict_tool>"
                   "fixture=${_consumer_dir}/fixture"
                   "words=${_consumer_words_text}")
  set_tests_properties(consumer_install PROPERTIES TIMEOUT 300)
elseif(CMAKE_CROSSCOMPILING_EMULATOR)
  # Windows under Wine: own_chain's callback crosses the DLL boundary in the
  # convention of the build; kivdict.dll lies beside the program.
  add_test(NAME example_own_chain
           COMMAND "${_consumer_dir}/run_example.sh" "${_consumer_dir}/expected/own_chain.txt"
                   ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:own_chain>")
endif()
