# The reliability tests replay the fuzz corpora through the harnesses, which
# are compiled into them without libFuzzer, and use the harnesses' checks of
# a loaded index.
if(TARGET kivdict_reliability_tests)
  include(KivDictFuzzHarnesses)
  set(_fuzz_dir "${PROJECT_SOURCE_DIR}/fuzz")
  target_sources(kivdict_reliability_tests PRIVATE "${_fuzz_dir}/fuzz_support.cpp")
  foreach(_harness IN LISTS KIVDICT_FUZZ_HARNESSES)
    target_sources(kivdict_reliability_tests PRIVATE "${_fuzz_dir}/fuzz_${_harness}.cpp")
  endforeach()
  target_include_directories(kivdict_reliability_tests PRIVATE "${_fuzz_dir}"
                                                               "${KIVDICT_FUZZ_GENERATED_DIR}")
  target_compile_definitions(kivdict_reliability_tests PRIVATE
    KIVDICT_FUZZ_REPLAY KIVDICT_FUZZ_CORPUS_DIR="${_fuzz_dir}/corpus")
endif()
