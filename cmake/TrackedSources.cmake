# lum_tracked_sources(<var> <source dir>): the C++ sources git tracks in <source dir>, relative to
# it, as a list in <var>. For the checks that run as `cmake -P` scripts over the tree.
function(lum_tracked_sources var source_dir)
  execute_process(COMMAND git -C "${source_dir}" ls-files -- "*.cpp" "*.h"
    OUTPUT_VARIABLE tracked RESULT_VARIABLE status OUTPUT_STRIP_TRAILING_WHITESPACE)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "git ls-files failed in ${source_dir}")
  endif()
  string(REPLACE "\n" ";" files "${tracked}")
  set(${var} "${files}" PARENT_SCOPE)
endfunction()
