# duduved_add_test(NAME SOURCES... LIBS ...): one GoogleTest binary whose cases run as separate ctest tests.
# Every test binary links the shared test helpers of tests/support.
# Test discovery runs just before the tests (not at build time), and every test gets a time-out.
function(duduved_add_test name)
  cmake_parse_arguments(ARG "" "TIMEOUT" "SOURCES;LIBS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT 120)
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} test_support GTest::gtest_main GTest::gmock)
  target_include_directories(${name} PRIVATE ${CMAKE_SOURCE_DIR}/tests)
  target_compile_definitions(${name} PRIVATE DUDUVED_SOURCE_DIR="${CMAKE_SOURCE_DIR}"
                                             DUDUVED_BINARY_DIR="${CMAKE_BINARY_DIR}")
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST DISCOVERY_TIMEOUT 60
                       PROPERTIES TIMEOUT ${ARG_TIMEOUT})
endfunction()
