# The sample set's records, byte for byte. kivdict_record_dump, a plain C
# host of the shared library, prints every byte of every record that the
# lookup gives for each headword of the sample sources, from the sample files
# that this build packed. sample_records checks that it finds every one of
# them. With KIVDICT_RECORDS_REFERENCE naming the build tree of another build
# of this source (the linux-aarch64 and linux-i386 presets name
# build/linux-x86_64), sample_records_match_reference runs the reference
# build's dump on its own sample files too and holds the two to the same
# bytes: the records' layout, byte order, texts and entry order are those of
# the reference target.
if(WIN32 OR NOT TARGET kivdict_tool)
  return()
endif()

set(KIVDICT_RECORDS_REFERENCE "" CACHE PATH
    "Build tree of another build of this source whose sample records this build's must equal")

# The headwords, one a line in UTF-8, as the sources hold them.
file(GLOB _records_sources CONFIGURE_DEPENDS "${KIVDICT_SAMPLE_SOURCE_DIR}/*.jsonl")
set(_records_words "")
foreach(_source IN LISTS _records_sources)
  set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${_source}")
  file(STRINGS "${_source}" _lines ENCODING UTF-8)
  foreach(_line IN LISTS _lines)
    string(JSON _headword ERROR_VARIABLE _no_headword GET "${_line}" headword)
    if(NOT _no_headword)
      string(APPEND _records_words "${_headword}\n")
    endif()
  endforeach()
endforeach()
set(_records_words_file "${CMAKE_CURRENT_BINARY_DIR}/records/sample_headwords.txt")
file(CONFIGURE OUTPUT "${_records_words_file}" CONTENT "${_records_words}" @ONLY)

add_executable(kivdict_record_dump "${CMAKE_CURRENT_LIST_DIR}/record_dump.c")
target_link_libraries(kivdict_record_dump PRIVATE kivdict kivdict_warnings)
set_target_properties(kivdict_record_dump PROPERTIES C_STANDARD 99 C_EXTENSIONS OFF)
add_dependencies(kivdict_record_dump kivdict_sample_dictionaries)

set(_records_pattern "${KIVDICT_SAMPLE_BUILD_DIR}/*.kdd")
add_test(NAME sample_records
         COMMAND kivdict_record_dump "${_records_pattern}" "${_records_words_file}")

if(KIVDICT_RECORDS_REFERENCE)
  add_test(NAME sample_records_match_reference
           COMMAND "${CMAKE_CURRENT_LIST_DIR}/compare_records.sh" "${_records_words_file}"
                   "${KIVDICT_RECORDS_REFERENCE}" "${_records_pattern}"
                   ${CMAKE_CROSSCOMPILING_EMULATOR} "$<TARGET_FILE:kivdict_record_dump>")
endif()
