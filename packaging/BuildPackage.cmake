# Builds one .deb from files of the staged device image (cmake -P, run by the `package` target).
#
#   -DSTAGE=<staged device image>  -DWORK=<scratch folder>  -DOUTPUT=<the .deb>
#   -DCONTROL=<control file without Installed-Size>
#   -DPATHS=<device paths of the files to take from the stage>
#   -DDIRECTORIES=<device folders the package owns, made empty when the stage lacks them>
#   -DSCRIPTS=<maintainer scripts (postinst, postrm, ...), by their file names>
#   -DSTALE=<glob of older builds of this package beside OUTPUT, removed first>
# Lists are joined by "|".
foreach(var STAGE WORK OUTPUT CONTROL)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "BuildPackage: ${var} is not set")
  endif()
endforeach()

foreach(list PATHS DIRECTORIES SCRIPTS)
  string(REPLACE "|" ";" ${list} "${${list}}")
endforeach()

file(REMOVE_RECURSE "${WORK}")
file(MAKE_DIRECTORY "${WORK}/DEBIAN")

foreach(path IN LISTS PATHS)
  if(NOT EXISTS "${STAGE}${path}")
    message(FATAL_ERROR "BuildPackage: ${path} is not in the staged image ${STAGE}")
  endif()
  get_filename_component(parent "${path}" DIRECTORY)
  file(MAKE_DIRECTORY "${WORK}${parent}")
  file(COPY "${STAGE}${path}" DESTINATION "${WORK}${parent}")
endforeach()
foreach(dir IN LISTS DIRECTORIES)
  file(MAKE_DIRECTORY "${WORK}${dir}")
endforeach()

# Installed-Size is in KiB, as dpkg-gencontrol counts it: each file rounded up, one per folder.
set(kib 0)
file(GLOB_RECURSE files LIST_DIRECTORIES true "${WORK}/*")
foreach(entry IN LISTS files)
  if(entry MATCHES "/DEBIAN(/|$)")
    continue()
  endif()
  if(IS_DIRECTORY "${entry}")
    math(EXPR kib "${kib} + 1")
  else()
    file(SIZE "${entry}" bytes)
    math(EXPR kib "${kib} + (${bytes} + 1023) / 1024")
  endif()
endforeach()
file(READ "${CONTROL}" control)
string(STRIP "${control}" control)
file(WRITE "${WORK}/DEBIAN/control" "${control}\nInstalled-Size: ${kib}\n")

foreach(script IN LISTS SCRIPTS)
  file(COPY "${script}" DESTINATION "${WORK}/DEBIAN"
    FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
      WORLD_READ WORLD_EXECUTE)
endforeach()

if(DEFINED STALE)
  file(GLOB stale "${STALE}")
  foreach(old IN LISTS stale)
    if(NOT old STREQUAL OUTPUT)
      file(REMOVE "${old}")
    endif()
  endforeach()
endif()

execute_process(
  COMMAND dpkg-deb --root-owner-group -Zxz --build "${WORK}" "${OUTPUT}"
  RESULT_VARIABLE result OUTPUT_QUIET)
if(NOT result EQUAL 0)
  file(REMOVE "${OUTPUT}")
  message(FATAL_ERROR "BuildPackage: dpkg-deb could not build ${OUTPUT}")
endif()
