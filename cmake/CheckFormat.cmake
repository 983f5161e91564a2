# cmake -DSOURCE_DIR=<repo> -DCLANG_FORMAT=<clang-format> -P CheckFormat.cmake
# Fails, naming each file, when a tracked C++ source differs from what clang-format makes of it
# with the repository's .clang-format.
include("${CMAKE_CURRENT_LIST_DIR}/TrackedSources.cmake")
lum_tracked_sources(files "${SOURCE_DIR}")
set(paths "")
foreach(file IN LISTS files)
  list(APPEND paths "${SOURCE_DIR}/${file}")
endforeach()
execute_process(COMMAND "${CLANG_FORMAT}" --dry-run -Werror ${paths}
  ERROR_VARIABLE complaints RESULT_VARIABLE status)
if(NOT status EQUAL 0)
  string(REGEX MATCHALL "[^\n]*: error: code should be clang-formatted" lines "${complaints}")
  set(names "")
  foreach(line IN LISTS lines)
    string(REGEX REPLACE ":[0-9]+:[0-9]+: error:.*" "" name "${line}")
    file(RELATIVE_PATH name "${SOURCE_DIR}" "${name}")
    list(APPEND names "${name}")
  endforeach()
  list(REMOVE_DUPLICATES names)
  list(JOIN names "\n  " listed)
  message(FATAL_ERROR "not formatted as .clang-format says (run clang-format -i on them):\n  ${listed}")
endif()
message(STATUS "every tracked C++ source is formatted")
