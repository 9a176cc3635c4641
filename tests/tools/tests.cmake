# The tool's tests: the pieces of kivdict_tool_lib called directly, and the
# built kivdict program run as a user runs it (tool_runner.h), against the
# sample dictionaries that the build packs; in a cross build under the
# build's emulator (qemu-user).
if(TARGET kivdict_tools_tests)
  target_link_libraries(kivdict_tools_tests PRIVATE kivdict_tool_lib)
  target_compile_definitions(kivdict_tools_tests PRIVATE
    KIVDICT_TOOL_PATH="$<TARGET_FILE:kivdict_tool>"
    KIVDICT_PROJECT_VERSION="${PROJECT_VERSION}"
    KIVDICT_SAMPLE_SOURCE_DIR="${KIVDICT_SAMPLE_SOURCE_DIR}"
    KIVDICT_SAMPLE_BUILD_DIR="${KIVDICT_SAMPLE_BUILD_DIR}")
  # A cross build starts the tool under the emulator it runs its programs
  # under: its words as C strings, in a generated header (a word may hold
  # what a compile definition cannot).
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(_tool_emulator "")
    foreach(_word IN LISTS CMAKE_CROSSCOMPILING_EMULATOR)
      string(REPLACE "\\" "\\\\" _word "${_word}")
      string(REPLACE "\"" "\\\"" _word "${_word}")
      string(APPEND _tool_emulator "\"${_word}\", ")
    endforeach()
    set(_tool_emulator_dir "${CMAKE_CURRENT_BINARY_DIR}/generated/tool_emulator")
    file(CONFIGURE OUTPUT "${_tool_emulator_dir}/tool_emulator.h"
         CONTENT "#define KIVDICT_TOOL_EMULATOR {${_tool_emulator}}\n" @ONLY)
    target_include_directories(kivdict_tools_tests PRIVATE "${_tool_emulator_dir}")
    target_compile_definitions(kivdict_tools_tests PRIVATE KIVDICT_TOOL_EMULATOR_HEADER)
  endif()
  add_dependencies(kivdict_tools_tests kivdict_tool kivdict_sample_dictionaries)
endif()

# Windows: kivdict.exe under Wine in one pass (windows_tool_test.sh), its
# check and dump held to those of the Linux tool of KIVDICT_TOOL_REFERENCE
# when that build is there (scripts/test builds it first).
if(WIN32 AND TARGET kivdict_tool AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(KIVDICT_TOOL_REFERENCE "${PROJECT_SOURCE_DIR}/build/linux-x86_64" CACHE PATH
      "Linux build tree whose kivdict and sample set the Windows tool's verdicts must equal")
  list(GET CMAKE_CROSSCOMPILING_EMULATOR 0 _tool_wine_run)
  add_test(NAME windows_tool
           COMMAND "${CMAKE_CURRENT_LIST_DIR}/windows_tool_test.sh" "${_tool_wine_run}"
                   "$<TARGET_FILE:kivdict_tool>" "${KIVDICT_SAMPLE_SOURCE_DIR}"
                   "${CMAKE_CURRENT_BINARY_DIR}/windows_tool_test" "${KIVDICT_TOOL_REFERENCE}")
  set_tests_properties(windows_tool PROPERTIES TIMEOUT 300)
endif()

# Windows x86_64: the tool's unit tests that run in the test process, in one
# program that CTest starts once under Wine (the others start the tool, or
# exercise signals, owners and modes). Their 32-bit run is that of the
# linux-i386 preset, which saves windows-i686 their build.
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 8 AND TARGET kivdict_tool AND CMAKE_CROSSCOMPILING_EMULATOR)
  set(_tool_unit_sources "")
  foreach(_name IN ITEMS diagnosis headword_scan record_alignment salvage source_csv source_json
                         source_text system_dictionary)
    list(APPEND _tool_unit_sources "${CMAKE_CURRENT_LIST_DIR}/${_name}_test.cpp")
  endforeach()
  add_executable(kivdict_tools_unit_tests ${_tool_unit_sources})
  target_link_libraries(kivdict_tools_unit_tests PRIVATE kivdict_tool_lib kivdict_test_support
                                                         GTest::gtest_main kivdict_warnings)
  target_compile_definitions(kivdict_tools_unit_tests PRIVATE
    KIVDICT_TOOL_PATH="$<TARGET_FILE:kivdict_tool>"
    KIVDICT_PROJECT_VERSION="${PROJECT_VERSION}"
    KIVDICT_SAMPLE_SOURCE_DIR="${KIVDICT_SAMPLE_SOURCE_DIR}"
    KIVDICT_SAMPLE_BUILD_DIR="${KIVDICT_SAMPLE_BUILD_DIR}")
  add_dependencies(kivdict_tools_unit_tests kivdict_sample_dictionaries)
  add_test(NAME windows_tool_units COMMAND kivdict_tools_unit_tests)
  set_tests_properties(windows_tool_units PROPERTIES TIMEOUT 300)
endif()
