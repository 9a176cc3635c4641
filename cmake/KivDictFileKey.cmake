# The AES-128 key of the dictionary files, a build setting:
#   -DKIVDICT_FILE_KEY=<16 printable ASCII characters>, or
#   -DKIVDICT_FILE_KEY_FILE=<file holding them>, so that the key need not
#   stand on a command line.
# Without either, a sample key is used with which only the bundled sample and
# test dictionaries are encrypted. The key goes into one generated internal
# header and is never printed.
set(KIVDICT_FILE_KEY "" CACHE STRING "AES-128 key of the dictionary files (16 ASCII characters)")
set(KIVDICT_FILE_KEY_FILE "" CACHE FILEPATH "File holding the AES-128 key of the dictionary files")
mark_as_advanced(KIVDICT_FILE_KEY)

set(_kivdict_key "")
set(KIVDICT_FILE_KEY_IS_SAMPLE OFF)
if(NOT KIVDICT_FILE_KEY STREQUAL "" AND NOT KIVDICT_FILE_KEY_FILE STREQUAL "")
  message(FATAL_ERROR "Give the dictionary file key either as KIVDICT_FILE_KEY or as "
                      "KIVDICT_FILE_KEY_FILE, not both")
endif()
if(NOT KIVDICT_FILE_KEY STREQUAL "")
  set(_kivdict_key "${KIVDICT_FILE_KEY}")
elseif(NOT KIVDICT_FILE_KEY_FILE STREQUAL "")
  if(NOT EXISTS "${KIVDICT_FILE_KEY_FILE}")
    message(FATAL_ERROR "KIVDICT_FILE_KEY_FILE names a file that does not exist")
  endif()
  file(READ "${KIVDICT_FILE_KEY_FILE}" _kivdict_key)
  string(REGEX REPLACE "[\r\n]+$" "" _kivdict_key "${_kivdict_key}")
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${KIVDICT_FILE_KEY_FILE}")
else()
  set(_kivdict_key "KivDictSample-01")
  set(KIVDICT_FILE_KEY_IS_SAMPLE ON)
  if(NOT KIVDICT_SAMPLE_KEY_WARNED)
    message(WARNING "KivDict: no KIVDICT_FILE_KEY or KIVDICT_FILE_KEY_FILE given; building "
                    "with the sample key, which only the bundled sample and test dictionaries "
                    "are encrypted with.")
    set(KIVDICT_SAMPLE_KEY_WARNED ON CACHE INTERNAL "")
  endif()
endif()
if(NOT KIVDICT_FILE_KEY_IS_SAMPLE)
  # A build that goes back to the sample key is told so again.
  unset(KIVDICT_SAMPLE_KEY_WARNED CACHE)
endif()

string(LENGTH "${_kivdict_key}" _kivdict_key_length)
if(NOT _kivdict_key_length EQUAL 16 OR NOT _kivdict_key MATCHES "^[ -~]+$")
  message(FATAL_ERROR "The dictionary file key must be exactly 16 printable ASCII characters "
                      "(it has ${_kivdict_key_length}); the key itself is not shown.")
endif()

# Written as byte values, so that no quoting of the key can go wrong.
set(_kivdict_key_bytes "")
foreach(_i RANGE 0 15)
  string(SUBSTRING "${_kivdict_key}" ${_i} 1 _c)
  string(HEX "${_c}" _h)
  string(APPEND _kivdict_key_bytes "0x${_h}, ")
endforeach()
set(KIVDICT_GENERATED_DIR "${PROJECT_BINARY_DIR}/generated")
# Readable by its owner alone, whatever the umask, like the key file it may
# come from; the mode is set again on every configure, also when the content
# has not changed. (The objects and the library built from it hold the key
# too, as they must: see the README.)
configure_file("${CMAKE_CURRENT_LIST_DIR}/dict_file_key.h.in"
               "${KIVDICT_GENERATED_DIR}/kivdict_generated/dict_file_key.h" @ONLY
               FILE_PERMISSIONS OWNER_READ OWNER_WRITE)
file(CHMOD "${KIVDICT_GENERATED_DIR}/kivdict_generated/dict_file_key.h"
     PERMISSIONS OWNER_READ OWNER_WRITE)
unset(_kivdict_key)
unset(_kivdict_key_bytes)
