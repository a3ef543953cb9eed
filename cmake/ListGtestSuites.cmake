# cmake -DPROGRAM=... [-DEMULATOR=...] -DOUTPUT=... -P ListGtestSuites.cmake: writes to OUTPUT the names of
# the GoogleTest suites PROGRAM holds, as the list zorvik_gtest_suites.
execute_process(COMMAND ${EMULATOR} "${PROGRAM}" --gtest_list_tests
                OUTPUT_VARIABLE listing ERROR_VARIABLE errors RESULT_VARIABLE status TIMEOUT 60)
if(NOT status EQUAL 0)
  message(FATAL_ERROR "${PROGRAM} --gtest_list_tests failed (${status}):\n${listing}${errors}")
endif()
# A suite is a line that does not start with a space: "Suite." or "Instances/Suite.  # TypeParam = ...".
string(REPLACE "\n" ";" lines "${listing}")
set(suites "")
foreach(line IN LISTS lines)
  if(line MATCHES "^([^ #]+)\\.")
    list(APPEND suites "${CMAKE_MATCH_1}")
  endif()
endforeach()
file(WRITE "${OUTPUT}" "set(zorvik_gtest_suites [==[${suites}]==])\n")
