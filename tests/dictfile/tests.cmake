# The file-key build setting: accepted and rejected keys, the generated
# header, the sample-key warning, and that configuring never shows a key.
add_test(NAME dictfile_key_setting
         COMMAND "${CMAKE_COMMAND}" "-DSOURCE_DIR=${PROJECT_SOURCE_DIR}"
                 "-DWORK_DIR=${CMAKE_CURRENT_BINARY_DIR}/key_setting_check"
                 -P "${CMAKE_CURRENT_LIST_DIR}/key_setting_check.cmake")
