# cmake -DSOURCE_DIR=<repo> -P CheckTestIncludes.cmake
# Fails, naming each line, when a test source includes a file by a path that leaves its own
# folder ("../") or names a tests/ folder: what several modules' tests share is in testing/,
# included as <testing/...>.
file(GLOB_RECURSE sources LIST_DIRECTORIES false
  "${SOURCE_DIR}/*/tests/*.cpp" "${SOURCE_DIR}/*/tests/*.h"
  "${SOURCE_DIR}/*/*/tests/*.cpp" "${SOURCE_DIR}/*/*/tests/*.h")
set(found "")
foreach(source IN LISTS sources)
  if(source MATCHES "/build/")
    continue()
  endif()
  file(STRINGS "${source}" lines REGEX "^[ \t]*#[ \t]*include[ \t]*[\"<][^\">]*(\\.\\./|tests/)")
  foreach(line IN LISTS lines)
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${source}")
    string(APPEND found "  ${name}: ${line}\n")
  endforeach()
endforeach()
if(found)
  message(FATAL_ERROR "tests include another folder's files by path:\n${found}")
endif()
message(STATUS "every test includes only its own folder's files and <testing/...>")
