# Fails when a source of the core or the detectors reaches past its include root. The root
# (see src/CMakeLists.txt) hides shell/ and ui/ from such a file, but a quoted include is looked
# up beside the including file first, so "../ui/tool.h" would still compile: every include of
# the folders is read here, and one that leaves its folder ("../") or names shell/ or ui/ fails.
#
#   cmake -DSOURCE_ROOT=<folder holding the folders> -DFOLDERS=<a,b,...> -P check_core_includes.cmake
if(NOT DEFINED SOURCE_ROOT OR NOT DEFINED FOLDERS)
  message(FATAL_ERROR "usage: cmake -DSOURCE_ROOT=... -DFOLDERS=a,b -P check_core_includes.cmake")
endif()
string(REPLACE "," ";" FOLDERS "${FOLDERS}")

set(_offences "")
set(_files_read 0)
foreach(_folder IN LISTS FOLDERS)
  if(NOT IS_DIRECTORY "${SOURCE_ROOT}/${_folder}")
    message(FATAL_ERROR "no folder ${SOURCE_ROOT}/${_folder}")
  endif()
  file(GLOB_RECURSE _files "${SOURCE_ROOT}/${_folder}/*.h" "${SOURCE_ROOT}/${_folder}/*.hpp"
       "${SOURCE_ROOT}/${_folder}/*.cpp" "${SOURCE_ROOT}/${_folder}/*.cc"
       "${SOURCE_ROOT}/${_folder}/*.c" "${SOURCE_ROOT}/${_folder}/*.inc")
  foreach(_file IN LISTS _files)
    math(EXPR _files_read "${_files_read} + 1")
    file(STRINGS "${_file}" _includes REGEX "^[ \t]*#[ \t]*include[ \t]*[<\"]")
    foreach(_line IN LISTS _includes)
      string(REGEX REPLACE "^[ \t]*#[ \t]*include[ \t]*[<\"]([^>\"]*)[>\"].*$" "\\1" _path
             "${_line}")
      if(_path MATCHES "(^|/)\\.\\./" OR _path MATCHES "^(\\./)*(shell|ui)/")
        file(RELATIVE_PATH _shown "${SOURCE_ROOT}" "${_file}")
        list(APPEND _offences "${_shown}: ${_line}")
      endif()
    endforeach()
  endforeach()
endforeach()

if(_files_read EQUAL 0)
  message(FATAL_ERROR "no sources found under ${SOURCE_ROOT} in ${FOLDERS}")
endif()
if(_offences)
  list(JOIN _offences "\n  " _text)
  message(FATAL_ERROR "includes that leave their folder's root:\n  ${_text}")
endif()
message(STATUS "${_files_read} sources include only what their root holds")
