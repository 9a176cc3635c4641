# Installation and the package that hosts build against.
#
# Installs the shared library (versioned soname from the project version),
# the public header, the kivdict tool and its manual page, and two ways for a
# host to find them: the CMake package KivDict (imported target
# KivDict::kivdict, with a version file) and kivdict.pc for pkg-config. Both
# are relocatable: the prefix is worked out from where the files lie, so
# `cmake --install <build> --prefix <anywhere>` gives a usable tree.
# Nothing internal is installed: not kivdict_core, not src/ headers, not the
# generated key header.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(KIVDICT_INSTALL_CMAKEDIR "${CMAKE_INSTALL_LIBDIR}/cmake/KivDict"
    CACHE STRING "Where the KivDict CMake package files are installed, relative to the prefix")
mark_as_advanced(KIVDICT_INSTALL_CMAKEDIR)

# The same name inside this build as for an installed package, so the
# examples build unchanged either way.
add_library(KivDict::kivdict ALIAS kivdict)
set_target_properties(kivdict PROPERTIES EXPORT_NAME kivdict)

install(TARGETS kivdict EXPORT KivDictTargets
  RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT runtime
  LIBRARY DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT runtime
          NAMELINK_COMPONENT development
  ARCHIVE DESTINATION "${CMAKE_INSTALL_LIBDIR}" COMPONENT development)
install(FILES "${PROJECT_SOURCE_DIR}/include/kivdict/kivdict.h"
  DESTINATION "${CMAKE_INSTALL_INCLUDEDIR}/kivdict" COMPONENT development)

# The tool (target kivdict_tool, program kivdict) and its manual page, when
# the tool is built.
if(TARGET kivdict_tool)
  install(TARGETS kivdict_tool RUNTIME DESTINATION "${CMAKE_INSTALL_BINDIR}" COMPONENT tools)
  install(FILES "${PROJECT_SOURCE_DIR}/doc/kivdict.1"
          DESTINATION "${CMAKE_INSTALL_MANDIR}/man1" COMPONENT tools)
endif()

# CMake package: find_package(KivDict CONFIG) and KivDict::kivdict.
install(EXPORT KivDictTargets NAMESPACE KivDict::
  DESTINATION "${KIVDICT_INSTALL_CMAKEDIR}" COMPONENT development)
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
configure_file("${CMAKE_CURRENT_LIST_DIR}/kivdict.pc.in" "${PROJECT_BINARY_DIR}/package/kivdict.pc"
               @ONLY)
install(FILES "${PROJECT_BINARY_DIR}/package/kivdict.pc" DESTINATION "${_kivdict_pc_dir}"
        COMPONENT development)
unset(_kivdict_pc_dir)
unset(_kivdict_pc_up)
