# Warning flags for the project's own targets.
add_library(kivdict_warnings INTERFACE)
if(CMAKE_CXX_COMPILER_ID MATCHES "GNU|Clang")
  target_compile_options(kivdict_warnings INTERFACE -Wall -Wextra -Wshadow -Wconversion
                         -Wno-sign-conversion)
endif()
