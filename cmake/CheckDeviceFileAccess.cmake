# cmake -DSOURCE_DIR=<repo> -P CheckDeviceFileAccess.cmake
# Fails, naming each line, when code outside DeviceRoot (platform/Foundation/DeviceRoot*) and the
# loader (platform/loader) opens a file, lists a folder or loads a library by host path: ::open,
# fopen, std::ifstream, opendir, dlopen, std::filesystem's directory iteration. A device path
# goes through DeviceRoot's in-root open (or NSFileManager, NSData, NSFileHandle above it), so a
# link resolves as the device resolves it and never leads out of the root; a host path opened
# directly bypasses that. Tests, their shared support, benchmarks and fuzz targets work on the
# host's own temporary files and are not looked at. The few host-side uses are listed below, each
# with the text of its line and why it is not a device path.
include("${CMAKE_CURRENT_LIST_DIR}/TrackedSources.cmake")
lum_tracked_sources(files "${SOURCE_DIR}")

# file|text of the line|why it is allowed (no ";" in an entry: it would split it)
set(allowed
  "platform/Foundation/FileDescriptor.h|static FileDescriptor open(const char* path|declares the one raw open: DeviceRoot opens the root through it, the rest below name host files"
  "platform/Foundation/FileDescriptor.cpp|FileDescriptor FileDescriptor::open(const char* path|the one raw open, defined"
  "platform/Foundation/FileDescriptor.cpp|fd = ::open(path|the one raw open, made"
  "platform/Foundation/NSProcessInfo.cpp|FileDescriptor::open(\"/proc/self/cmdline\"|the process's own arguments, from the host's /proc"
  "platform/HostKit/PrivateChannel.cpp|::open(\"/dev/null\"|the host's /dev/null takes a host's standard input once the control channel has moved off it"
  "platform/HostKit/RendererScreenshots.cpp|::open(path.c_str()|a screenshot is written where the driver of the control channel asks, a host path"
  "platform/render/PngFile.h|open(const std::string& hostPath|declares the opening of a host PNG file (pictures of a road, contact sheets)"
  "platform/render/PngFile.cpp|PngFile::open(const std::string& hostPath|the host PNG files that contact sheets are made of"
  "platform/render/PngFile.cpp|FileDescriptor::open(hostPath.c_str()|the host PNG files that contact sheets are made of"
  "platform/render/PngFile.cpp|file = open(hostPath, error)|the host PNG files that contact sheets are made of"
  "platform/render/PngFile.cpp|::open(hostPath.c_str()|a PNG written at a host path the caller names (screenshots, contact sheets)"
  "platform/render/ContactSheet.cpp|PngFile::open(path, error)|a contact sheet's pictures are host files named on the command line"
  "sim/DeviceFiles.cpp|FileDescriptor::open(source.c_str()|install copies the staged image from the build tree, a host path"
  "sim/DeviceMarker.cpp|FileDescriptor::open(file.c_str()|the marker lies beside the device in the root folder itself, read before the device is known"
  "sim/RoadPictures.cpp|std::ifstream in(list)|the list of a road's pictures is a host file named on the command line"
  "sim/RoadPictures.cpp|FileDescriptor::open(absolute.parent_path()|the folder of an output file named on the command line"
  "sim/ScreenPatches.cpp|FileDescriptor::open(path.c_str()|a screenshot's pixels in the session's own scratch folder on the host"
  "sim/DeviceInstaller.cpp|fs::recursive_directory_iterator entries(_stage|install walks the staged image in the build tree, a host folder"
)

set(patterns
  "::open\\("
  "[^A-Za-z0-9_]open\\("
  "fopen\\("
  "ifstream"
  "[^A-Za-z0-9_]opendir\\("
  "dlopen\\("
  "directory_iterator")
list(JOIN patterns "|" pattern)

set(found "")
set(used "")
foreach(file IN LISTS files)
  if(file MATCHES "(^|/)tests/|^testing/|^bench/|^fuzz/|^platform/loader/|^platform/Foundation/DeviceRoot"
     OR file MATCHES "^cmake/")
    continue()
  endif()
  file(STRINGS "${SOURCE_DIR}/${file}" lines REGEX "${pattern}")
  foreach(line IN LISTS lines)
    string(STRIP "${line}" text)
    # Comments say what the code does, they call nothing.
    if(text MATCHES "^//")
      continue()
    endif()
    string(REGEX REPLACE "[ \t]//.*$" "" code "${text}")
    # DeviceRoot's own opens are the way in.
    string(REPLACE "DeviceRoot::open" "DeviceRoot::" code "${code}")
    if(NOT code MATCHES "${pattern}")
      continue()
    endif()
    set(ok FALSE)
    foreach(entry IN LISTS allowed)
      string(REPLACE "|" ";" fields "${entry}")
      list(GET fields 0 allowedFile)
      list(GET fields 1 allowedText)
      string(FIND "${code}" "${allowedText}" at)
      if(file STREQUAL allowedFile AND at GREATER -1)
        set(ok TRUE)
        list(APPEND used "${entry}")
      endif()
    endforeach()
    if(NOT ok)
      string(APPEND found "  ${file}: ${text}\n")
    endif()
  endforeach()
endforeach()
# An entry whose line is gone would let the next call of its kind there pass unseen.
foreach(entry IN LISTS allowed)
  list(FIND used "${entry}" index)
  if(index EQUAL -1)
    string(APPEND found "  (no such line any more, remove it from the list) ${entry}\n")
  endif()
endforeach()
if(found)
  message(FATAL_ERROR "files opened, folders listed or libraries loaded by host path outside "
    "DeviceRoot and the loader (open device paths through DeviceRoot; a host-side use goes on the "
    "list in cmake/CheckDeviceFileAccess.cmake with its reason):\n${found}")
endif()
message(STATUS "device paths are opened only through DeviceRoot and the loader")
