# The fuzz harnesses of fuzz/harnesses.txt: KIVDICT_FUZZ_HARNESSES holds their
# names, and <build>/generated/fuzz/fuzz_harnesses.inc lists them as
# KIVDICT_FUZZ_HARNESS(name) lines for the code that calls every harness.
include_guard(GLOBAL)
set(_kivdict_harness_list "${PROJECT_SOURCE_DIR}/fuzz/harnesses.txt")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${_kivdict_harness_list}")
file(STRINGS "${_kivdict_harness_list}" KIVDICT_FUZZ_HARNESSES REGEX "^[a-z_]+$")
set(KIVDICT_FUZZ_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated/fuzz")
set(_kivdict_harness_inc "")
foreach(_harness IN LISTS KIVDICT_FUZZ_HARNESSES)
  string(APPEND _kivdict_harness_inc "KIVDICT_FUZZ_HARNESS(${_harness})\n")
endforeach()
file(CONFIGURE OUTPUT "${KIVDICT_FUZZ_GENERATED_DIR}/fuzz_harnesses.inc"
     CONTENT "${_kivdict_harness_inc}")
unset(_kivdict_harness_inc)
unset(_kivdict_harness_list)
