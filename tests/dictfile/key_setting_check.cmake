# Checks of the file-key build setting (cmake -P): each case configures the
# small project in key_setting/ and checks the outcome, the generated header,
# and that the key never shows in what configuring prints.
#   -DSOURCE_DIR=<repository> -DWORK_DIR=<scratch directory>
cmake_minimum_required(VERSION 3.20)

set(_project "${SOURCE_DIR}/tests/dictfile/key_setting")
file(REMOVE_RECURSE "${WORK_DIR}")
file(MAKE_DIRECTORY "${WORK_DIR}")
set(_failures 0)

# configure(<case> <expect: ok|fail> <text that must not show> [cmake args...])
# Leaves the output in _out and the header in _header.
function(configure name expect secret)
  set(build "${WORK_DIR}/${name}")
  execute_process(
    COMMAND "${CMAKE_COMMAND}" -S "${_project}" -B "${build}"
            "-DKIVDICT_SOURCE_DIR=${SOURCE_DIR}" ${ARGN}
    RESULT_VARIABLE result OUTPUT_VARIABLE out ERROR_VARIABLE err)
  set(out "${out}${err}")
  set(header "")
  if(EXISTS "${build}/generated/kivdict_generated/dict_file_key.h")
    file(READ "${build}/generated/kivdict_generated/dict_file_key.h" header)
  endif()
  if(expect STREQUAL "ok" AND NOT result EQUAL 0)
    message(SEND_ERROR "${name}: configuring failed:\n${out}")
  elseif(expect STREQUAL "fail" AND result EQUAL 0)
    message(SEND_ERROR "${name}: configuring succeeded but should fail")
  endif()
  string(FIND "${out}" "${secret}" shown)
  if(NOT shown EQUAL -1)
    message(SEND_ERROR "${name}: configuring printed the key")
  endif()
  set(_out "${out}" PARENT_SCOPE)
  set(_header "${header}" PARENT_SCOPE)
endfunction()

function(expect_in text what name)
  string(FIND "${text}" "${what}" at)
  if(at EQUAL -1)
    message(SEND_ERROR "${name}: expected to find '${what}'")
  endif()
endfunction()

function(expect_not_in text what name)
  string(FIND "${text}" "${what}" at)
  if(NOT at EQUAL -1)
    message(SEND_ERROR "${name}: did not expect '${what}'")
  endif()
endfunction()

set(_bytes "0x30, 0x31, 0x32, 0x33, 0x34, 0x35, 0x36, 0x37, 0x38, 0x39, 0x61, 0x62, 0x63, 0x64, 0x65, 0x46,")

configure(cache_key ok "0123456789abcdeF" "-DKIVDICT_FILE_KEY=0123456789abcdeF")
expect_in("${_header}" "${_bytes}" cache_key)
expect_not_in("${_out}" "sample key" cache_key)

file(WRITE "${WORK_DIR}/key.txt" "0123456789abcdeF\n")
configure(key_file ok "0123456789abcdeF" "-DKIVDICT_FILE_KEY_FILE=${WORK_DIR}/key.txt")
expect_in("${_header}" "${_bytes}" key_file)

file(WRITE "${WORK_DIR}/key-semicolon.txt" "0123456789;bcde\"\r\n")
configure(key_file_punctuation ok "0123456789;bcde"
          "-DKIVDICT_FILE_KEY_FILE=${WORK_DIR}/key-semicolon.txt")
expect_in("${_header}" "0x39, 0x3b, 0x62, 0x63, 0x64, 0x65, 0x22," key_file_punctuation)

configure(short_key fail "short-key-15chr" "-DKIVDICT_FILE_KEY=short-key-15chr")
expect_in("${_out}" "exactly 16 printable ASCII characters" short_key)

file(WRITE "${WORK_DIR}/long.txt" "0123456789abcdefX")
configure(long_key_file fail "0123456789abcdefX" "-DKIVDICT_FILE_KEY_FILE=${WORK_DIR}/long.txt")

configure(non_ascii_key fail "0123456789abcdä" "-DKIVDICT_FILE_KEY=0123456789abcdä")

configure(missing_key_file fail "no-key" "-DKIVDICT_FILE_KEY_FILE=${WORK_DIR}/no-such-file")

configure(both fail "0123456789abcdeF" "-DKIVDICT_FILE_KEY=0123456789abcdeF"
          "-DKIVDICT_FILE_KEY_FILE=${WORK_DIR}/key.txt")

# The generated header is readable by its owner alone, also when it was not
# before and configuring changes nothing in it.
function(expect_owner_only name)
  set(header "${WORK_DIR}/${name}/generated/kivdict_generated/dict_file_key.h")
  execute_process(COMMAND stat -c %a "${header}" OUTPUT_VARIABLE mode
                  OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT mode STREQUAL "600")
    message(SEND_ERROR "${name}: the generated key header has mode ${mode}, not 600")
  endif()
endfunction()
expect_owner_only(key_file)
file(CHMOD "${WORK_DIR}/key_file/generated/kivdict_generated/dict_file_key.h"
     PERMISSIONS OWNER_READ OWNER_WRITE GROUP_READ WORLD_READ)
configure(key_file ok "0123456789abcdeF" "-DKIVDICT_FILE_KEY_FILE=${WORK_DIR}/key.txt")
expect_owner_only(key_file)

configure(sample ok "KivDictSample-01")
expect_in("${_out}" "sample key" sample)
expect_in("${_header}" "0x4b, 0x69, 0x76," sample)
configure(sample ok "KivDictSample-01")
expect_not_in("${_out}" "sample key" sample_again)
