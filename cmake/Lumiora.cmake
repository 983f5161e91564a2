# Build helpers shared by every module.
#
# Everything that runs on the device is built straight into a staged device image,
# ${LUM_DEVICE_STAGE}, at its device path. Run paths are $ORIGIN-relative and mirror the device,
# so the staged tree works in place and `lumiora-sim install` only copies it.

set(LUM_DEVICE_STAGE "${CMAKE_BINARY_DIR}/device")
set(LUM_DEVICE_LIB_DIRS
  /usr/lib
  /var/jb/usr/lib
  /var/jb/Library/Frameworks
  /var/NUV/Frameworks/ZentrovaKit.framework)

# Tests and tools outside the stage find the staged libraries through their build run path. CMake
# takes a library inside a directory named *.framework for an Apple framework and points the
# run path at its parent, so the framework's own directory is named here.
set(CMAKE_BUILD_RPATH "${LUM_DEVICE_STAGE}/var/NUV/Frameworks/ZentrovaKit.framework")

if(LUM_SANITIZE)
  add_compile_options(-fsanitize=${LUM_SANITIZE} -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
  add_link_options(-fsanitize=${LUM_SANITIZE})
endif()
if(LUM_FUZZ)
  add_compile_options(-fsanitize=fuzzer-no-link)
endif()

# Warnings are errors in the project's own code only.
function(lum_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Werror -Wno-unused-parameter)
  # GCC's maybe-uninitialized analysis misfires inside the standard library (std::regex,
  # std::function) once sanitizer checks are woven in at -O1; the default build still checks it.
  if(LUM_SANITIZE AND CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
    target_compile_options(${target} PRIVATE -Wno-maybe-uninitialized)
  endif()
endfunction()

function(_lum_device_target target device_path)
  get_filename_component(dir "${device_path}" DIRECTORY)
  get_filename_component(name "${device_path}" NAME)
  set(rpath "")
  foreach(libdir IN LISTS LUM_DEVICE_LIB_DIRS)
    file(RELATIVE_PATH rel "${dir}" "${libdir}")
    if(rel STREQUAL "")
      list(APPEND rpath "$ORIGIN")
    else()
      list(APPEND rpath "$ORIGIN/${rel}")
    endif()
  endforeach()
  set_target_properties(${target} PROPERTIES
    OUTPUT_NAME "${name}" PREFIX "" SUFFIX ""
    LIBRARY_OUTPUT_DIRECTORY "${LUM_DEVICE_STAGE}${dir}"
    RUNTIME_OUTPUT_DIRECTORY "${LUM_DEVICE_STAGE}${dir}"
    BUILD_WITH_INSTALL_RPATH TRUE
    INSTALL_RPATH "${rpath}"
    CXX_VISIBILITY_PRESET default)
  set_property(TARGET ${target} PROPERTY LUM_DEVICE_PATH "${device_path}")
  set_property(GLOBAL APPEND PROPERTY LUM_STAGED_PATHS "${device_path}")
  lum_warnings(${target})
endfunction()

# lum_device_library(<target> <device path> SOURCES ... [LINK ...])
function(lum_device_library target device_path)
  cmake_parse_arguments(A "" "" "SOURCES;LINK;PRIVATE_LINK" ${ARGN})
  add_library(${target} SHARED ${A_SOURCES})
  _lum_device_target(${target} "${device_path}")
  target_link_libraries(${target} PUBLIC ${A_LINK} PRIVATE ${A_PRIVATE_LINK})
endfunction()

# lum_device_executable(<target> <device path> SOURCES ... [LINK ...])
function(lum_device_executable target device_path)
  cmake_parse_arguments(A "" "" "SOURCES;LINK" ${ARGN})
  add_executable(${target} ${A_SOURCES})
  _lum_device_target(${target} "${device_path}")
  target_link_libraries(${target} PRIVATE ${A_LINK})
endfunction()

# Every device path staged by these functions is listed in the global property LUM_STAGED_PATHS
# (packaging/ takes its packages' files from it).

# Copies a data file into the staged device image at build time.
function(lum_device_file target source device_path)
  set(out "${LUM_DEVICE_STAGE}${device_path}")
  add_custom_command(OUTPUT "${out}"
    COMMAND ${CMAKE_COMMAND} -E copy "${source}" "${out}"
    DEPENDS "${source}" VERBATIM)
  add_custom_target(${target} ALL DEPENDS "${out}")
  set_property(GLOBAL APPEND PROPERTY LUM_STAGED_PATHS "${device_path}")
endfunction()

# lum_test(<target> SOURCES ... [LINK ...] [LABEL unit|e2e])
# A GoogleTest executable registered with CTest, each test case its own CTest test.
function(lum_test target)
  cmake_parse_arguments(A "" "LABEL" "SOURCES;LINK" ${ARGN})
  if(NOT A_LABEL)
    set(A_LABEL unit)
  endif()
  add_executable(${target} ${A_SOURCES})
  target_link_libraries(${target} PRIVATE ${A_LINK} GTest::gtest GTest::gmock GTest::gtest_main Threads::Threads)
  # The one LeakSanitizer suppression file: ctest's asan preset hands it to every test, and tests
  # that start hosts hand it on to them.
  target_compile_definitions(${target} PRIVATE LUM_DEVICE_STAGE="${LUM_DEVICE_STAGE}"
    LUM_LSAN_SUPPRESSIONS="${PROJECT_SOURCE_DIR}/cmake/lsan.supp")
  lum_warnings(${target})
  # An end-to-end test drives the device through lumiora-sim (testing/SimProcess.h), whose
  # install lays out the staged image and the packages: both are built first.
  if(A_LABEL STREQUAL "e2e")
    add_dependencies(${target} lumiora-sim package)
  endif()
  include(GoogleTest)
  gtest_discover_tests(${target} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
    PROPERTIES LABELS ${A_LABEL})
endfunction()

# lum_include_root(<target> <PUBLIC|INTERFACE> <prefix> <directory>)
# Gives the target's users `#include <prefix/...>` for the headers in <directory>, and nothing
# else: each library exports its own root (a directory in the build tree holding one link named
# <prefix>), never a parent folder that would also expose its neighbours.
function(lum_include_root target scope prefix directory)
  set(root "${CMAKE_BINARY_DIR}/include/${target}")
  file(MAKE_DIRECTORY "${root}")
  if(NOT EXISTS "${root}/${prefix}")
    file(CREATE_LINK "${directory}" "${root}/${prefix}" SYMBOLIC)
  endif()
  target_include_directories(${target} ${scope} "${root}")
endfunction()

# lum_forbidden_include(<test> <target> <allowed header> <forbidden header>)
# A test that proves code built like <target>'s users cannot include <forbidden header>: a probe
# that includes <allowed header> and then the forbidden one must stop, at the forbidden one, with
# the compiler's "No such file". The allowed header shows the probe itself is sound.
function(lum_forbidden_include test target allowed forbidden)
  set(probe "${CMAKE_CURRENT_BINARY_DIR}/${test}.cpp")
  file(WRITE "${probe}" "#include <${allowed}>\n#include <${forbidden}>\n")
  add_library(${test}_probe OBJECT EXCLUDE_FROM_ALL "${probe}")
  target_link_libraries(${test}_probe PRIVATE ${target})
  add_test(NAME ${test}
    COMMAND ${CMAKE_COMMAND} --build ${CMAKE_BINARY_DIR} --target ${test}_probe)
  string(REPLACE "." "\\." pattern "${forbidden}: No such file")
  set_tests_properties(${test} PROPERTIES
    PASS_REGULAR_EXPRESSION "${pattern}" LABELS unit RESOURCE_LOCK build_tree)
endfunction()
