# The Windows build's own dependencies, cross-built with the MinGW toolchain:
#   kivdict::tomcrypt  the part of LibTomCrypt that KivDict uses (AES, CBC,
#                      the cipher registry, error_to_string), compiled from
#                      Debian's own source package of it, which
#                      scripts/install-deps unpacks (configuring never
#                      downloads anything), and linked statically into
#                      kivdict.dll (its objects go into libkivdict.a too);
#   kivdict::csv       libcsv for the kivdict tool's CSV and TSV, compiled
#                      from Debian's source package of it in the same way
#                      (scripts/install-deps unpacks it), linked statically
#                      into kivdict.exe;
#   kivdict::cli11, kivdict::json, kivdict::rapidjson
#                      the header-only CLI11, nlohmann-json and RapidJSON of Debian's
#                      packages, as they are installed: their include
#                      directories seen through links of the build tree, so
#                      that the cross compiler finds them and nothing else of
#                      the build machine's /usr/include;
#   GTest::*           GoogleTest and GoogleMock from Debian's sources in
#                      /usr/src/googletest, for the unit suite under Wine.
# Every program and DLL goes to one directory, so that the test programs find
# kivdict.dll beside them as a Windows host would.
if(NOT WIN32)
  return()
endif()

set(CMAKE_RUNTIME_OUTPUT_DIRECTORY "${PROJECT_BINARY_DIR}/bin")

# x86_64 has one calling convention; KIVDICT_STDCALL is for the i686 DLL.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(KIVDICT_WINDOWS_ARCH x86_64)
  if(KIVDICT_STDCALL)
    message(FATAL_ERROR "KIVDICT_STDCALL is for 32-bit Windows: x86_64 has one calling "
                        "convention, and its DLL needs no option for it")
  endif()
else()
  set(KIVDICT_WINDOWS_ARCH i686)
endif()

# The DLL's version resource; src/CMakeLists.txt adds it to kivdict.
enable_language(RC)
if(KIVDICT_WINDOWS_ARCH STREQUAL "x86_64")
  set(KIVDICT_CALL_NAME "x86_64")
elseif(KIVDICT_STDCALL)
  set(KIVDICT_CALL_NAME "i686, __stdcall")
else()
  set(KIVDICT_CALL_NAME "i686, __cdecl")
endif()
set(KIVDICT_WINDOWS_VERSION_RC "${PROJECT_BINARY_DIR}/generated/kivdict_version.rc")
configure_file("${CMAKE_CURRENT_LIST_DIR}/kivdict_version.rc.in" "${KIVDICT_WINDOWS_VERSION_RC}"
               @ONLY)

# ---- LibTomCrypt ----------------------------------------------------------
set(KIVDICT_TOMCRYPT_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/_deps/libtomcrypt" CACHE PATH
    "Unpacked Debian source package of LibTomCrypt (scripts/install-deps puts it there)")
if(NOT EXISTS "${KIVDICT_TOMCRYPT_SOURCE_DIR}/src/headers/tomcrypt.h")
  message(FATAL_ERROR "KivDict: no LibTomCrypt source at ${KIVDICT_TOMCRYPT_SOURCE_DIR}. Run "
                      "scripts/install-deps, which unpacks Debian's source package of it there "
                      "(scripts/fetch-tomcrypt-source DIR does only that), or set "
                      "KIVDICT_TOMCRYPT_SOURCE_DIR to an unpacked copy.")
endif()

# Only AES (its descriptor holds ECB block functions of its own) and CBC;
# everything else of the library is switched off, self-tests included. The
# same definitions reach every target that includes tomcrypt.h, so that the
# state structs have one layout on both sides.
set(_kivdict_tomcrypt_definitions LTC_NOTHING LTC_RIJNDAEL LTC_CBC_MODE LTC_NO_TEST)
set(_kivdict_tomcrypt_sources
  ciphers/aes/aes.c
  modes/cbc/cbc_start.c
  modes/cbc/cbc_encrypt.c
  modes/cbc/cbc_decrypt.c
  modes/cbc/cbc_done.c
  misc/crypt/crypt_argchk.c
  misc/crypt/crypt_cipher_descriptor.c
  misc/crypt/crypt_cipher_is_valid.c
  misc/crypt/crypt_find_cipher.c
  misc/crypt/crypt_register_cipher.c
  misc/crypt/crypt_unregister_cipher.c
  misc/error_to_string.c)
list(TRANSFORM _kivdict_tomcrypt_sources PREPEND "${KIVDICT_TOMCRYPT_SOURCE_DIR}/src/")

add_library(kivdict_tomcrypt STATIC ${_kivdict_tomcrypt_sources})
target_include_directories(kivdict_tomcrypt SYSTEM PUBLIC "${KIVDICT_TOMCRYPT_SOURCE_DIR}/src/headers")
target_compile_definitions(kivdict_tomcrypt PUBLIC ${_kivdict_tomcrypt_definitions})
set_target_properties(kivdict_tomcrypt PROPERTIES C_STANDARD 99 C_EXTENSIONS ON
                      POSITION_INDEPENDENT_CODE OFF)
# aes_tab.c is included by aes.c, not compiled on its own.
set_source_files_properties("${KIVDICT_TOMCRYPT_SOURCE_DIR}/src/ciphers/aes/aes.c" PROPERTIES
  OBJECT_DEPENDS "${KIVDICT_TOMCRYPT_SOURCE_DIR}/src/ciphers/aes/aes_tab.c")
add_library(kivdict::tomcrypt ALIAS kivdict_tomcrypt)

# ---- the tool's libraries -------------------------------------------------
if(KIVDICT_BUILD_TOOLS)
  set(KIVDICT_CSV_SOURCE_DIR "${PROJECT_SOURCE_DIR}/build/_deps/libcsv" CACHE PATH
      "Unpacked Debian source package of libcsv (scripts/install-deps puts it there)")
  if(NOT EXISTS "${KIVDICT_CSV_SOURCE_DIR}/libcsv.c")
    message(FATAL_ERROR "KivDict: no libcsv source at ${KIVDICT_CSV_SOURCE_DIR}. Run "
                        "scripts/install-deps, which unpacks Debian's source package of it there "
                        "(scripts/fetch-csv-source DIR does only that), set "
                        "KIVDICT_CSV_SOURCE_DIR to an unpacked copy, or configure with "
                        "-DKIVDICT_BUILD_TOOLS=OFF.")
  endif()
  add_library(kivdict_csv STATIC "${KIVDICT_CSV_SOURCE_DIR}/libcsv.c")
  target_include_directories(kivdict_csv SYSTEM PUBLIC "${KIVDICT_CSV_SOURCE_DIR}")
  set_target_properties(kivdict_csv PROPERTIES C_STANDARD 99 C_EXTENSIONS ON
                        POSITION_INDEPENDENT_CODE OFF)
  add_library(kivdict::csv ALIAS kivdict_csv)

  set(_kivdict_header_view "${PROJECT_BINARY_DIR}/_deps/host-headers")
  foreach(_pair IN ITEMS "cli11:CLI/CLI.hpp:CLI" "json:nlohmann/json.hpp:nlohmann"
                         "rapidjson:rapidjson/reader.h:rapidjson")
    string(REPLACE ":" ";" _pair "${_pair}")
    list(GET _pair 0 _name)
    list(GET _pair 1 _header)
    list(GET _pair 2 _directory)
    find_path(KIVDICT_${_name}_INCLUDE_DIR "${_header}" PATHS /usr/include
              NO_DEFAULT_PATH NO_CMAKE_FIND_ROOT_PATH)
    if(NOT KIVDICT_${_name}_INCLUDE_DIR)
      message(FATAL_ERROR "KivDict: the kivdict tool needs ${_header} (Debian: libcli11-dev, "
                          "nlohmann-json3-dev and rapidjson-dev; scripts/install-deps installs "
                          "them)")
    endif()
    file(MAKE_DIRECTORY "${_kivdict_header_view}/${_name}")
    if(NOT EXISTS "${_kivdict_header_view}/${_name}/${_directory}")
      file(CREATE_LINK "${KIVDICT_${_name}_INCLUDE_DIR}/${_directory}"
           "${_kivdict_header_view}/${_name}/${_directory}" SYMBOLIC)
    endif()
    add_library(kivdict_${_name} INTERFACE)
    target_include_directories(kivdict_${_name} SYSTEM INTERFACE "${_kivdict_header_view}/${_name}")
    add_library(kivdict::${_name} ALIAS kivdict_${_name})
  endforeach()
endif()

# ---- GoogleTest -----------------------------------------------------------
set(KIVDICT_GOOGLETEST_SOURCE_DIR "/usr/src/googletest" CACHE PATH
    "GoogleTest sources to cross-build for the unit suite (Debian package googletest)")
if(KIVDICT_BUILD_TESTS)
  if(EXISTS "${KIVDICT_GOOGLETEST_SOURCE_DIR}/CMakeLists.txt")
    set(INSTALL_GTEST OFF CACHE BOOL "" FORCE)
    set(BUILD_GMOCK ON CACHE BOOL "" FORCE)
    set(gtest_disable_pthreads ON CACHE BOOL "" FORCE)
    add_subdirectory("${KIVDICT_GOOGLETEST_SOURCE_DIR}" "${PROJECT_BINARY_DIR}/_deps/googletest"
                     EXCLUDE_FROM_ALL SYSTEM)
    foreach(_t IN ITEMS gtest gtest_main gmock gmock_main)
      if(NOT TARGET GTest::${_t})
        add_library(GTest::${_t} ALIAS ${_t})
      endif()
    endforeach()
    # Discovering the tests runs each test program under Wine; do it when
    # the tests run, not while building.
    set(CMAKE_GTEST_DISCOVER_TESTS_DISCOVERY_MODE PRE_TEST)
  else()
    message(FATAL_ERROR "KivDict: no GoogleTest sources at ${KIVDICT_GOOGLETEST_SOURCE_DIR}; "
                        "install Debian's googletest package (scripts/install-deps) or "
                        "configure with -DKIVDICT_BUILD_TESTS=OFF.")
  endif()
endif()
