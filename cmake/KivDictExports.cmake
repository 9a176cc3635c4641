# The export list src/api/exports.txt, read once at configure time, and the
# files made from it in <build>/exports/:
#   kivdict.map          the version script of libkivdict.so (the ten global, all else local)
#   kivdict.def          the DLL's exports (__cdecl build)
#   kivdict-stdcall.def  the same for the __stdcall build: the linker matches
#                        the decorated names (name@bytes) to the functions,
#                        and --kill-at exports them undecorated
#   exports.names        the names alone, sorted, for the tests that read
#                        export tables
# KIVDICT_EXPORT_NAMES holds the names afterwards.
set(KIVDICT_EXPORTS_LIST "${PROJECT_SOURCE_DIR}/src/api/exports.txt")
set(KIVDICT_EXPORTS_DIR "${PROJECT_BINARY_DIR}/exports")
set_property(DIRECTORY "${PROJECT_SOURCE_DIR}" APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS
             "${KIVDICT_EXPORTS_LIST}")

file(STRINGS "${KIVDICT_EXPORTS_LIST}" _kivdict_export_lines REGEX "^[A-Za-z_]")
set(KIVDICT_EXPORT_NAMES "")
set(_kivdict_map "/* Made from src/api/exports.txt: the ten exports and nothing else. */\n{\n  global:\n")
set(_kivdict_def "LIBRARY kivdict.dll\nEXPORTS\n")
set(_kivdict_def_stdcall "LIBRARY kivdict.dll\nEXPORTS\n")
foreach(_line IN LISTS _kivdict_export_lines)
  if(NOT _line MATCHES "^([A-Za-z_][A-Za-z0-9_]*) +([0-9]+)$")
    message(FATAL_ERROR "src/api/exports.txt: cannot read the line \"${_line}\"")
  endif()
  list(APPEND KIVDICT_EXPORT_NAMES "${CMAKE_MATCH_1}")
  string(APPEND _kivdict_map "    ${CMAKE_MATCH_1};\n")
  string(APPEND _kivdict_def "    ${CMAKE_MATCH_1}\n")
  string(APPEND _kivdict_def_stdcall "    ${CMAKE_MATCH_1}@${CMAKE_MATCH_2}\n")
endforeach()
string(APPEND _kivdict_map "  local:\n    *;\n};\n")
list(SORT KIVDICT_EXPORT_NAMES)
list(JOIN KIVDICT_EXPORT_NAMES "\n" _kivdict_names)

file(CONFIGURE OUTPUT "${KIVDICT_EXPORTS_DIR}/kivdict.map" CONTENT "${_kivdict_map}")
file(CONFIGURE OUTPUT "${KIVDICT_EXPORTS_DIR}/kivdict.def" CONTENT "${_kivdict_def}")
file(CONFIGURE OUTPUT "${KIVDICT_EXPORTS_DIR}/kivdict-stdcall.def" CONTENT "${_kivdict_def_stdcall}")
file(CONFIGURE OUTPUT "${KIVDICT_EXPORTS_DIR}/exports.names" CONTENT "${_kivdict_names}\n")
unset(_kivdict_export_lines)
unset(_kivdict_map)
unset(_kivdict_def)
unset(_kivdict_def_stdcall)
unset(_kivdict_names)
