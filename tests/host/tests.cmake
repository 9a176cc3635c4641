# kivdict_codepage.h against the library's own conversions
# (host_codepage_test.cpp) is a unit test of every target, registered with
# the other folders' in tests/CMakeLists.txt.
#
# The Windows host: kivdict_host.c loads kivdict.dll as a host application
# does and runs the whole cycle under Wine (CMake's cross-compiling emulator)
# on files that kivdict_host_fixtures writes first. The DLL's export table
# is checked with the MinGW objdump.
if(NOT WIN32)
  return()
endif()

add_executable(kivdict_host_fixtures "${CMAKE_CURRENT_LIST_DIR}/host_fixtures.cpp")
target_link_libraries(kivdict_host_fixtures PRIVATE kivdict_source kivdict_warnings)

# A plain C host: the public header only, no import library.
add_executable(kivdict_host "${CMAKE_CURRENT_LIST_DIR}/kivdict_host.c")
target_include_directories(kivdict_host PRIVATE "${PROJECT_SOURCE_DIR}/include")
target_compile_definitions(kivdict_host PRIVATE $<$<BOOL:${KIVDICT_STDCALL}>:KIVDICT_STDCALL>)
target_link_libraries(kivdict_host PRIVATE kivdict_warnings)
set_target_properties(kivdict_host PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
add_dependencies(kivdict_host kivdict)

add_test(NAME windows_host_fixtures
         COMMAND kivdict_host_fixtures host-fixtures
         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
add_test(NAME windows_host_cycle
         COMMAND kivdict_host host-fixtures "$<TARGET_FILE_NAME:kivdict>"
         WORKING_DIRECTORY "${CMAKE_CURRENT_BINARY_DIR}")
set_tests_properties(windows_host_fixtures PROPERTIES FIXTURES_SETUP kivdict_host_files)
set_tests_properties(windows_host_cycle PROPERTIES FIXTURES_REQUIRED kivdict_host_files)

add_test(NAME windows_dll_exports
         COMMAND "${CMAKE_CURRENT_LIST_DIR}/check_dll_exports.sh" "${CMAKE_OBJDUMP}"
                 "$<TARGET_FILE:kivdict>" "${KIVDICT_EXPORTS_DIR}/exports.names")
