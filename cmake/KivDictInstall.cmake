# Installation and the packages that hosts build against.
#
# Installs the shared library (versioned soname from the project version; on
# Windows the DLL, its import library and its .def file), the static library
# when it is built (KIVDICT_BUILD_STATIC), the public headers, the kivdict
# tool and its manual page, and two ways for a host to find them: the CMake
# package KivDict (imported targets KivDict::kivdict and
# KivDict::kivdict_static, components shared and static, with a version file)
# and, for pkg-config, kivdict.pc (shared) and kivdict-static.pc (static).
# All are relocatable: the prefix is worked out from where the files lie, so
# `cmake --install <build> --prefix <anywhere>` gives a usable tree. Nothing
# internal is installed: not kivdict_core, not src/ headers, not the
# generated key header.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KIVDICT_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/KivDict"
    CACHE STRING "Where the KivDict CMake package files are installed, relative to the prefix")
mark_as_advanced(KIVDICT_INSTALL_CMAKEDIR)

install(TARGETS kivdict EXPORT KivDictTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
if(TARGET kivdict_static)
  install(TARGETS kivdict_static EXPORT KivDictStaticTargets
    ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
endif()
install(FILES "${PROJECT_SOURCE_DIR}/include/kivdict/kivdict.h"
              "${PROJECT_SOURCE_DIR}/include/kivdict/kivdict_codepage.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kivdict" COMPONENT development)
if(WIN32)
  # The export list, for linkers that make their own import library from it
  # (lib /def:kivdict.def); for the __stdcall DLL it carries the decorated
  # names that such a host's calls use.
  if(KIVDICT_STDCALL)
    set(_kivdict_def "${KIVDICT_EXPORTS_DIR}/kivdict-stdcall.def")
  else()
    set(_kivdict_def "${KIVDICT_EXPORTS_DIR}/kivdict.def")
  endif()
  install(FILES "${_kivdict_def}" DESTINATION "${CMAKE_INSTALL_LIBDIR}"
          RENAME kivdict.def COMPONENT development)
  unset(_kivdict_def)
endif()

# The tool (target kivdict_tool, program kivdict) and its manual page, when
# the tool is built.
if(TARGET kivdict_tool)
  install(TARGETS kivdict_tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
  install(FILES "${PROJECT_SOURCE_DIR}/doc/kivdict.1"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
endif()

# CMake package: find_package(KivDict CONFIG [COMPONENTS shared static]).
install(EXPORT KivDictTargets NAMESPACE KivDict::
  DESTINATION "${KIVDICT_INSTALL_CMAKEDIR}" COMPONENT development)
if(TARGET kivdict_static)
  install(EXPORT KivDictStaticTargets NAMESPACE KivDict::
    DESTINATION "${KIVDICT_INSTALL_CMAKEDIR}" COMPONENT development)
endif()
# The static library's hosts on Linux find LibTomCrypt themselves.
if(WIN32)
  set(KIVDICT_STATIC_NEEDS_TOMCRYPT OFF)
else()
  set(KIVDICT_STATIC_NEEDS_TOMCRYPT ON)
endif()
configure_package_config_file("${CMAKE_CURRENT_LIST_DIR}/KivDictConfig.cmake.in"
  "${PROJECT_BINARY_DIR}/package/KivDictConfig.cmake"
  INSTALL_DESTINATION "${KIVDICT_INSTALL_CMAKEDIR}")
# The soname changes with the major version, so any release of the same major
# version serves a host that asked for an older one.
write_basic_package_version_file("${PROJECT_BINARY_DIR}/package/KivDictConfigVersion.cmake"
  VERSION "${PROJECT_VERSION}" COMPATIBILITY SameMajorVersion)
install(FILES "${PROJECT_BINARY_DIR}/package/KivDictConfig.cmake"
              "${PROJECT_BINARY_DIR}/package/KivDictConfigVersion.cmake"
  DESTINATION "${KIVDICT_INSTALL_CMAKEDIR}" COMPONENT development)

# pkg-config: the prefix is found from the .pc file's own directory, unless
# the install directories were given as absolute paths.
set(_kivdict_pc_dir "${CMAKE_INSTALL_LIBDIR}/pkgconfig")
if(IS_ABSOLUTE "${CMAKE_INSTALL_LIBDIR}" OR IS_ABSOLUTE "${CMAKE_INSTALL_INCLUDEDIR}")
  set(KIVDICT_PC_PREFIX "${CMAKE_INSTALL_PREFIX}")
  set(KIVDICT_PC_LIBDIR "${CMAKE_INSTALL_FULL_LIBDIR}")
  set(KIVDICT_PC_INCLUDEDIR "${CMAKE_INSTALL_FULL_INCLUDEDIR}")
else()
  file(RELATIVE_PATH _kivdict_pc_up "/prefix/${_kivdict_pc_dir}" "/prefix")
  string(REGEX REPLACE "/$" "" _kivdict_pc_up "${_kivdict_pc_up}")
  set(KIVDICT_PC_PREFIX "\${pcfiledir}/${_kivdict_pc_up}")
  set(KIVDICT_PC_LIBDIR "\${prefix}/${CMAKE_INSTALL_LIBDIR}")
  set(KIVDICT_PC_INCLUDEDIR "\${prefix}/${CMAKE_INSTALL_INCLUDEDIR}")
endif()
if(KIVDICT_STDCALL)
  set(KIVDICT_PC_CFLAGS " -DKIVDICT_STDCALL")
else()
  set(KIVDICT_PC_CFLAGS "")
endif()
# On Windows the import library by its name: with -static, which a host that
# links its own runtime in may give, -lkivdict would find libkivdict.a.
if(WIN32)
  set(KIVDICT_PC_LIBS "\${libdir}/libkivdict.dll.a")
else()
  set(KIVDICT_PC_LIBS "-L\${libdir} -lkivdict")
endif()
configure_file("${CMAKE_CURRENT_LIST_DIR}/kivdict.pc.in" "${PROJECT_BINARY_DIR}/package/kivdict.pc"
               @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/kivdict.pc" DESTINATION "${_kivdict_pc_dir}"
        COMPONENT development)
if(TARGET kivdict_static)
  # The archive itself, not -lkivdict, which a linker would take as the
  # shared library; then LibTomCrypt (Linux; on Windows it is inside the
  # archive) and the C++ runtime.
  if(WIN32)
    set(KIVDICT_PC_STATIC_REQUIRES "")
  else()
    set(KIVDICT_PC_STATIC_REQUIRES "Requires: libtomcrypt\n")
  endif()
  set(KIVDICT_PC_STATIC_LIBS "")
  foreach(_lib IN LISTS KIVDICT_STATIC_RUNTIME_LIBRARIES)
    string(APPEND KIVDICT_PC_STATIC_LIBS " -l${_lib}")
  endforeach()
  configure_file("${CMAKE_CURRENT_LIST_DIR}/kivdict-static.pc.in"
                 "${PROJECT_BINARY_DIR}/package/kivdict-static.pc" @ONLY)
  install(FILES "${PROJECT_BINARY_DIR}/package/kivdict-static.pc"
          DESTINATION "${_kivdict_pc_dir}" COMPONENT development)
endif()
unset(_kivdict_pc_dir)
unset(_kivdict_pc_up)
