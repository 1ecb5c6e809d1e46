# Precompiled headers: the Qt and standard headers nearly all our sources include, and for
# tests the test frameworks and the loopback server's HTTP library. Compiling one costs as
# much as several sources, so the first library compiles it for all libraries and the test
# support library for all test programs; the others reuse theirs. Project headers stay out:
# an edit to one must rebuild only what includes it.
# They are named from the source tree's root, as <cmake/pch/...>, so that the header CMake
# generates around them reads the same in every clone.
set(STASHWICK_PCH_CORE "<cmake/pch/qt_core.h>")
set(STASHWICK_PCH_TESTS "<cmake/pch/tests.h>")
function(stashwick_shared_precompiled_headers target owner_property)
  get_property(owner GLOBAL PROPERTY ${owner_property})
  if(owner)
    target_precompile_headers(${target} REUSE_FROM ${owner})
  else()
    target_precompile_headers(${target} PRIVATE ${ARGN})
    set_property(GLOBAL PROPERTY ${owner_property} ${target})
  endif()
endfunction()

# Gives the paths of this build to the few sources that use them, not to their whole target: a
# path on a target's command line differs between clones and would keep every one of its
# objects out of the compiler cache.
function(stashwick_source_paths target)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEFINITIONS" ${ARGN})
  set_property(SOURCE ${ARG_SOURCES} TARGET_DIRECTORY ${target} APPEND PROPERTY COMPILE_DEFINITIONS
               ${ARG_DEFINITIONS})
endfunction()

# Test code is compiled on every run and its own speed hardly matters: lighter optimisation
# and line tables only take about a third off each test source's compile time. The code under
# test keeps the build type's flags.
function(stashwick_test_compile_options target)
  if(CMAKE_BUILD_TYPE MATCHES "^(RelWithDebInfo|Release)$")
    target_compile_options(${target} PRIVATE -O1 -g1)
  endif()
endfunction()

# For the targets that build the records made with designated initialisers (the post's facts,
# the saved item): a member added to a record and left out where one is built stops the build
# instead of staying empty. Members with a default may be left out.
function(stashwick_require_every_member target)
  target_compile_options(${target} PRIVATE -Werror=missing-field-initializers)
endfunction()

# One static library per subsystem folder: every .cpp beside its CMakeLists.txt
# (and in its sub-folders) belongs to it, so adding a file needs no CMake edit. EXCLUDE names
# sub-folders that are libraries of their own (with heavier dependencies).
function(stashwick_library name)
  cmake_parse_arguments(ARG "" "" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  add_library(${name} STATIC ${sources})
  target_include_directories(${name} PUBLIC ${PROJECT_SOURCE_DIR})
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  stashwick_shared_precompiled_headers(${name} STASHWICK_LIBRARY_PCH ${STASHWICK_PCH_CORE})
endfunction()

# One test executable per subsystem folder under tests/, from every *_test.cpp there.
# LOCK names a resource that the suite's tests hold one at a time, across all suites (the
# web engine: two browsers starting at once on a busy machine starve each other). EXCLUDE
# names sub-folders that hold programs of their own, which the tests start.
function(stashwick_test_suite name)
  cmake_parse_arguments(ARG "" "LOCK" "DEPS;EXCLUDE" ${ARGN})
  file(GLOB_RECURSE sources CONFIGURE_DEPENDS
       ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  foreach(folder ${ARG_EXCLUDE})
    list(FILTER sources EXCLUDE REGEX "^${CMAKE_CURRENT_SOURCE_DIR}/${folder}/")
  endforeach()
  add_executable(${name} ${sources})
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} stashwick_test_support GTest::gtest GTest::gmock)
  stashwick_shared_precompiled_headers(${name} STASHWICK_TEST_PCH)
  stashwick_test_compile_options(${name})
  set(properties ENVIRONMENT "QT_QPA_PLATFORM=offscreen")
  if(STASHWICK_TEST_SANITIZER_ENVIRONMENT)
    list(APPEND properties ENVIRONMENT_MODIFICATION "${STASHWICK_TEST_SANITIZER_ENVIRONMENT}")
  endif()
  if(ARG_LOCK)
    list(APPEND properties RESOURCE_LOCK ${ARG_LOCK})
  endif()
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60 PROPERTIES ${properties})
endfunction()

# Gives tests added by hand what stashwick_test_suite gives its own in a sanitizer build. Every
# build records them, so that stashwick_check_test_environments finds one left out in any build.
function(stashwick_test_environment)
  set_property(GLOBAL APPEND PROPERTY STASHWICK_TESTS_WITH_ENVIRONMENT ${ARGN})
  if(STASHWICK_TEST_SANITIZER_ENVIRONMENT)
    set_property(TEST ${ARGN} APPEND PROPERTY ENVIRONMENT_MODIFICATION "${STASHWICK_TEST_SANITIZER_ENVIRONMENT}")
  endif()
endfunction()

# Stops the configure step at a test added by hand under folder without
# stashwick_test_environment: in a sanitizer build it would run without the leak suppressions
# and fail on the system libraries' leaks instead of ours.
function(stashwick_check_test_environments folder)
  get_property(given GLOBAL PROPERTY STASHWICK_TESTS_WITH_ENVIRONMENT)
  get_property(tests DIRECTORY ${folder} PROPERTY TESTS)
  foreach(test ${tests})
    if(NOT test IN_LIST given)
      message(FATAL_ERROR "The test ${test} in ${folder} needs stashwick_test_environment(${test})")
    endif()
  endforeach()
  get_property(subfolders DIRECTORY ${folder} PROPERTY SUBDIRECTORIES)
  foreach(subfolder ${subfolders})
    stashwick_check_test_environments(${subfolder})
  endforeach()
endfunction()
