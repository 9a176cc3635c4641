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

if(NOT WIN32)
  add_test(NAME example_own_chain
           COMMAND "${_consumer_dir}/run_example.sh" "${_consumer_dir}/expected/own_chain.txt"
                   "$<TARGET_FILE:own_chain>")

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
                   "cflags=${CMAKE_C_FLAGS}")
  set_tests_properties(consumer_install PROPERTIES TIMEOUT 300)
endif()
