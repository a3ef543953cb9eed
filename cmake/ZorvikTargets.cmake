include(GNUInstallDirs)

# The standard library's and fmt's headers are about half of what compiling one of our files costs, and
# GoogleTest's most of what a test program's parsing costs: each build precompiles them once and every
# library and program reuses them. A precompiled header is only usable under the flags it was made with, so
# there is one for libraries (-fPIC), one for programs (-fPIE) and one for tests; a mismatch is an error
# (clang; GCC's -Winvalid-pch, which CMake adds, under ZORVIK_WERROR) rather than a silent loss of the speed-up.
option(ZORVIK_PRECOMPILED_HEADERS "Precompile the standard library's, fmt's and GoogleTest's headers" ON)
set(ZORVIK_PRECOMPILED_STANDARD
    <algorithm> <chrono> <cstdint> <cstring> <filesystem> <functional> <map> <memory> <mutex> <optional>
    <span> <stdexcept> <string> <string_view> <utility> <vector> <fmt/format.h>)

# zorvik_precompiled(TARGET [TESTS]): TARGET compiles with the precompiled headers of its kind.
function(zorvik_precompiled target)
  cmake_parse_arguments(ARG "TESTS" "" "" ${ARGN})
  if(NOT ZORVIK_PRECOMPILED_HEADERS)
    return()
  endif()
  get_target_property(type ${target} TYPE)
  get_target_property(library_code ${target} ZORVIK_LIBRARY_CODE)
  if(ARG_TESTS)
    set(carrier zorvik_precompiled_tests)
  elseif(type STREQUAL "EXECUTABLE")
    set(carrier zorvik_precompiled_programs)
  elseif(library_code OR NOT ZORVIK_LIBRARY_CODE_OPTIONS)
    set(carrier zorvik_precompiled_libraries)
  else()
    # A program's own library, where library code is built otherwise.
    set(carrier zorvik_precompiled_program_libraries)
  endif()
  if(NOT TARGET ${carrier})
    # CMake makes a target's precompiled header only for a target with a source file of its own.
    set(source "${PROJECT_BINARY_DIR}/precompiled/${carrier}.cpp")
    file(CONFIGURE OUTPUT "${source}" CONTENT "// Compiled for the precompiled headers it carries.\n")
    add_library(${carrier} OBJECT "${source}")
    target_precompile_headers(${carrier} PRIVATE ${ZORVIK_PRECOMPILED_STANDARD})
    target_link_libraries(${carrier} PRIVATE fmt::fmt)
    if(carrier STREQUAL "zorvik_precompiled_libraries")
      zorvik_library_code(${carrier})
    elseif(NOT carrier STREQUAL "zorvik_precompiled_program_libraries")
      zorvik_position_independent_as_program(${carrier})
    endif()
    if(ARG_TESTS)
      target_precompile_headers(${carrier} PRIVATE <gtest/gtest.h> <gmock/gmock.h>)
      target_link_libraries(${carrier} PRIVATE GTest::gtest GTest::gmock)
      zorvik_test_code_options(${carrier})
    endif()
  endif()
  set_target_properties(${target} PROPERTIES PRECOMPILE_HEADERS_REUSE_FROM ${carrier})
  # The header was made with fmt's definitions (and the tests' one with GoogleTest's options); a target that
  # does not link them still needs them.
  target_compile_definitions(${target} PRIVATE $<TARGET_PROPERTY:fmt::fmt,INTERFACE_COMPILE_DEFINITIONS>)
  if(ARG_TESTS)
    target_compile_options(${target} PRIVATE $<TARGET_PROPERTY:GTest::gtest,INTERFACE_COMPILE_OPTIONS>)
  endif()
endfunction()

# zorvik_position_independent_as_program(TARGET): TARGET's files compile the way CMake compiles a program's
# (-fPIE), whatever CMAKE_POSITION_INDEPENDENT_CODE says, so that they match the programs' headers.
function(zorvik_position_independent_as_program target)
  set_target_properties(${target} PROPERTIES POSITION_INDEPENDENT_CODE OFF)
  target_compile_options(${target} PRIVATE -fPIE)
endfunction()

# zorvik_test_code_options(TARGET): a test program's own code is built for a quick build, not to run fast: the
# libraries under test keep the build's optimisation, and -O0 compiles test code in about 60 % of -O2's time.
function(zorvik_test_code_options target)
  target_compile_options(${target} PRIVATE -O0)
endfunction()

# zorvik_library(NAME SOURCES... DEPS ...): one static library per folder, includes rooted at src/.
function(zorvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zorvik>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
  zorvik_library_code(${name})
  zorvik_precompiled(${name})
  zorvik_unity(${name})
endfunction()

# zorvik_library_code(TARGET): TARGET is library code, built with ZORVIK_LIBRARY_CODE_OPTIONS (in a fuzzing
# build the fuzzers' coverage hooks); the programs' own libraries in apps/ are not.
function(zorvik_library_code target)
  set_property(TARGET ${target} PROPERTY ZORVIK_LIBRARY_CODE ON)
  target_compile_options(${target} PRIVATE ${ZORVIK_LIBRARY_CODE_OPTIONS})
endfunction()

# zorvik_unity(TARGET): TARGET's sources compile as one translation unit (ZORVIK_UNITY_BUILD), so that the
# headers and the templates its files share are compiled once per target, not once per file. File-local
# names therefore differ between the files of one target.
option(ZORVIK_UNITY_BUILD "Compile each library and program as one translation unit" ON)
function(zorvik_unity target)
  set_target_properties(${target} PROPERTIES UNITY_BUILD ${ZORVIK_UNITY_BUILD} UNITY_BUILD_BATCH_SIZE 0)
endfunction()

# zorvik_test(NAME SOURCES... DEPS ...): a GoogleTest program registered with ctest, one translation unit.
function(zorvik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zorvik_testsupport GTest::gtest_main GTest::gmock)
  zorvik_gtest_program(${name})
endfunction()

# zorvik_test_library(NAME SOURCES...): a static library of helpers for test programs, compiled as their own
# code is: one unit, the tests' code options and precompiled header, position-independent as a program is.
function(zorvik_test_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  zorvik_position_independent_as_program(${name})
  zorvik_unity(${name})
  zorvik_test_code_options(${name})
  zorvik_precompiled(${name} TESTS)
endfunction()

# zorvik_gtest_program(TARGET [PREFIX P] [PROPERTIES ...]): TARGET is a GoogleTest program, compiled as one
# unit with the tests' code options and precompiled header, and each of its suites is one ctest test named
# "P<Suite>.*" that runs the suite's cases in one process. One process per case cost
# more than many cases themselves: a sanitized process takes tens of milliseconds to start, a hosted Java VM
# a few hundred. The suites are listed when the program is built, as the program itself reports them.
function(zorvik_gtest_program target)
  cmake_parse_arguments(ARG "" "PREFIX" "PROPERTIES" ${ARGN})
  zorvik_unity(${target})
  zorvik_test_code_options(${target})
  zorvik_precompiled(${target} TESTS)
  set(suites "${CMAKE_CURRENT_BINARY_DIR}/${target}_suites.cmake")
  set(tests "${CMAKE_CURRENT_BINARY_DIR}/${target}_tests.cmake")
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_COMMAND} "-DPROGRAM=$<TARGET_FILE:${target}>" "-DEMULATOR=${CMAKE_CROSSCOMPILING_EMULATOR}"
            "-DOUTPUT=${suites}" -P "${PROJECT_SOURCE_DIR}/cmake/ListGtestSuites.cmake"
    BYPRODUCTS "${suites}" VERBATIM)
  set(properties "")
  foreach(property IN LISTS ARG_PROPERTIES)
    string(APPEND properties " [==[${property}]==]")
  endforeach()
  file(GENERATE OUTPUT "${tests}" CONTENT "if(EXISTS [==[${suites}]==])
  include([==[${suites}]==])
  foreach(suite IN LISTS zorvik_gtest_suites)
    add_test(\"${ARG_PREFIX}\${suite}.*\" ${CMAKE_CROSSCOMPILING_EMULATOR} [==[$<TARGET_FILE:${target}>]==]
             \"--gtest_filter=\${suite}.*\")
    set_tests_properties(\"${ARG_PREFIX}\${suite}.*\" PROPERTIES TIMEOUT 300${properties})
  endforeach()
else()
  add_test(${target}_NOT_BUILT ${target}_NOT_BUILT)
endif()
")
  set_property(DIRECTORY APPEND PROPERTY TEST_INCLUDE_FILES "${tests}")
endfunction()

# zorvik_program_path(VAR TARGET): the path a test runs TARGET by. A cross build gets a script beside the
# program that runs it under the emulator that runs the tests.
function(zorvik_program_path var target)
  set(path "$<TARGET_FILE:${target}>")
  if(CMAKE_CROSSCOMPILING_EMULATOR)
    set(path "${CMAKE_CURRENT_BINARY_DIR}/${target}-emulated")
    file(GENERATE OUTPUT "${path}"
         CONTENT "#!/bin/sh\nexec '${CMAKE_CROSSCOMPILING_EMULATOR}' '$<TARGET_FILE:${target}>' \"$@\"\n"
         FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)
  endif()
  set(${var} "${path}" PARENT_SCOPE)
endfunction()
