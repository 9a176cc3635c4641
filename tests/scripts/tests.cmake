# The scripts behind the two commands, run against stand-ins for the
# system's package tools.
if(NOT WIN32 AND NOT CMAKE_CROSSCOMPILING)
  add_test(NAME install_deps_never_removes
           COMMAND "${CMAKE_CURRENT_LIST_DIR}/install_deps_test.sh" "${PROJECT_SOURCE_DIR}")
endif()
