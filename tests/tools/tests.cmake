# The tool's tests: the pieces of kivdict_tool_lib called directly, and the
# built kivdict program run as a user runs it (tool_runner.h), against the
# sample dictionaries that the build packs.
if(TARGET kivdict_tools_tests)
  target_link_libraries(kivdict_tools_tests PRIVATE kivdict_tool_lib)
  target_compile_definitions(kivdict_tools_tests PRIVATE
    KIVDICT_TOOL_PATH="$<TARGET_FILE:kivdict_tool>"
    KIVDICT_PROJECT_VERSION="${PROJECT_VERSION}"
    KIVDICT_SAMPLE_SOURCE_DIR="${KIVDICT_SAMPLE_SOURCE_DIR}"
    KIVDICT_SAMPLE_BUILD_DIR="${KIVDICT_SAMPLE_BUILD_DIR}")
  add_dependencies(kivdict_tools_tests kivdict_tool kivdict_sample_dictionaries)
endif()
