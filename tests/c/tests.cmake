# The public headers in every language standard they promise, compiled (not
# run) by the build's compilers, and on Linux by clang as well (a clang cross
# build compiles for its own target): one test per standard and compiler,
# header_<standard>_<compiler>; and in MSVC's C and C++ by clang-cl
# (header_msvc_clang-cl). And the header's version against the project's.
add_test(NAME header_version
         COMMAND "${CMAKE_COMMAND}" "-DHEADER=${PROJECT_SOURCE_DIR}/include/kivdict/kivdict.h"
                 "-DVERSION=${PROJECT_VERSION}" -P "${CMAKE_CURRENT_LIST_DIR}/check_version.cmake")

set(_header_standards_c c89 c99 c11 c17)
set(_header_standards_c++ c++98 c++03 c++11 c++17 c++20)
if(WIN32)
  set(_header_compiler_name "mingw-${KIVDICT_WINDOWS_ARCH}")
  set(_header_compilers "${_header_compiler_name}|${CMAKE_C_COMPILER}|${CMAKE_CXX_COMPILER}")
  set(_header_flags "")
elseif(CMAKE_C_COMPILER_ID STREQUAL "Clang")
  # A clang build (linux-aarch64) is its own clang test, for its target.
  set(_header_compilers "clang|${CMAKE_C_COMPILER}|${CMAKE_CXX_COMPILER}")
  set(_header_flags "")
  if(CMAKE_C_COMPILER_TARGET)
    set(_header_flags "--target=${CMAKE_C_COMPILER_TARGET}")
  endif()
else()
  set(_header_compilers "gcc|${CMAKE_C_COMPILER}|${CMAKE_CXX_COMPILER}")
  find_program(KIVDICT_CLANG clang)
  find_program(KIVDICT_CLANGXX clang++)
  if(KIVDICT_CLANG AND KIVDICT_CLANGXX)
    list(APPEND _header_compilers "clang|${KIVDICT_CLANG}|${KIVDICT_CLANGXX}")
  endif()
  # The 32-bit build compiles for its target, so that the 32-bit layout
  # checks run on Linux too.
  set(_header_flags "")
  if(CMAKE_SIZEOF_VOID_P EQUAL 4)
    set(_header_flags -m32)
  endif()
endif()
# MSVC's dialects, where Debian's clang provides clang-cl.
if(NOT WIN32)
  find_program(KIVDICT_CLANG_CL NAMES clang-cl clang-cl-14)
  if(KIVDICT_CLANG_CL)
    add_test(NAME header_msvc_clang-cl
             COMMAND "${CMAKE_CURRENT_LIST_DIR}/compile_header_msvc.sh" "${KIVDICT_CLANG_CL}"
                     "${PROJECT_SOURCE_DIR}/include")
  endif()
endif()
foreach(_entry IN LISTS _header_compilers)
  string(REPLACE "|" ";" _entry "${_entry}")
  list(GET _entry 0 _name)
  list(GET _entry 1 _cc)
  list(GET _entry 2 _cxx)
  foreach(_language IN ITEMS c c++)
    if(_language STREQUAL "c")
      set(_compiler "${_cc}")
    else()
      set(_compiler "${_cxx}")
    endif()
    foreach(_standard IN LISTS _header_standards_${_language})
      string(REPLACE "+" "x" _label "${_standard}")
      add_test(NAME header_${_label}_${_name}
               COMMAND "${CMAKE_CURRENT_LIST_DIR}/compile_header.sh" "${_compiler}" ${_language}
                       ${_standard} "${PROJECT_SOURCE_DIR}/include" ${_header_flags})
    endforeach()
  endforeach()
endforeach()
