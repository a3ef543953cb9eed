include(GNUInstallDirs)

# zorvik_library(NAME SOURCES... DEPS ...): one static library per folder, includes rooted at src/.
function(zorvik_library name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_library(${name} STATIC ${ARG_SOURCES})
  target_include_directories(${name} PUBLIC $<BUILD_INTERFACE:${PROJECT_SOURCE_DIR}/src>
                                            $<INSTALL_INTERFACE:${CMAKE_INSTALL_INCLUDEDIR}/zorvik>)
  target_link_libraries(${name} PUBLIC ${ARG_DEPS})
endfunction()

# zorvik_test(NAME SOURCES... DEPS ...): a GoogleTest program registered with ctest. Its sources compile as
# one translation unit (ZORVIK_UNITY_TESTS), so that GoogleTest's and the runtime's headers are read once
# per program, not once per file.
option(ZORVIK_UNITY_TESTS "Compile each test program as one translation unit" ON)
function(zorvik_test name)
  cmake_parse_arguments(ARG "" "" "SOURCES;DEPS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  set_target_properties(${name} PROPERTIES UNITY_BUILD ${ZORVIK_UNITY_TESTS} UNITY_BUILD_BATCH_SIZE 0)
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/tests)
  target_link_libraries(${name} PRIVATE ${ARG_DEPS} zorvik_testsupport GTest::gtest_main GTest::gmock)
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 120)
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
