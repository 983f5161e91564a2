# cmake -DSOURCE_DIR=<repo> -P CheckDetailIncludes.cmake
# Fails, naming each line, when a source includes another library's private headers
# (<Library/detail/...>): a library's detail/ folder is for the library itself and its own tests.
# A library's files live in platform/<Library>/, so that folder is the only one that may.
file(GLOB_RECURSE sources LIST_DIRECTORIES false RELATIVE "${SOURCE_DIR}"
  "${SOURCE_DIR}/*.cpp" "${SOURCE_DIR}/*.h")
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "^build/|/build/|^\\.")
    continue()
  endif()
  set(owner "")
  if(source MATCHES "^platform/([^/]+)/")
    set(owner "${CMAKE_MATCH_1}")
  endif()
  file(STRINGS "${SOURCE_DIR}/${source}" lines
    REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">/]+/detail/")
  foreach(line IN LISTS lines)
    string(REGEX MATCH "[\"<]([^\">/]+)/detail/" ignored "${line}")
    if(NOT CMAKE_MATCH_1 STREQUAL owner)
      string(APPEND found "  ${source}: ${line}\n")
    endif()
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "sources include another library's detail/ headers:\n${found}")
endif()
message(STATUS "no source includes another library's detail/ headers")
