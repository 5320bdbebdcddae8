# suite_add_test(<name> LABEL unit|gui|e2e SOURCES ... [LIBS ...] [QAPPLICATION])
#
# Adds a GoogleTest executable and registers each of its tests with CTest under
# the given label. Its main() (testmain/test_main.cpp) runs Qt offscreen with a
# private cache and config folder; with QAPPLICATION it also creates the
# QApplication that widget tests need.
include(GoogleTest)

function(suite_add_test name)
  cmake_parse_arguments(T "QAPPLICATION" "LABEL" "SOURCES;LIBS" ${ARGN})
  if(NOT T_LABEL MATCHES "^(unit|gui|e2e)$")
    message(FATAL_ERROR "suite_add_test(${name}): LABEL must be unit, gui or e2e")
  endif()
  if(WIN32)
    set(test_env ${PROJECT_SOURCE_DIR}/cmake/testmain/test_env_win32.cpp)
  else()
    set(test_env ${PROJECT_SOURCE_DIR}/cmake/testmain/test_env_posix.cpp)
  endif()
  add_executable(${name} ${T_SOURCES} ${PROJECT_SOURCE_DIR}/cmake/testmain/test_main.cpp ${test_env})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/cmake/testmain)
  target_link_libraries(${name} PRIVATE ${T_LIBS} GTest::gmock GTest::gtest)
  if(T_QAPPLICATION)
    target_compile_definitions(${name} PRIVATE SUITE_TEST_WITH_QAPPLICATION)
    target_link_libraries(${name} PRIVATE Qt6::Widgets Qt6::Test)
  endif()
  suite_warnings(${name})
  # A hung test fails after five minutes instead of holding up the whole run.
  gtest_discover_tests(${name} DISCOVERY_MODE PRE_TEST PROPERTIES LABELS ${T_LABEL} TIMEOUT 300)
endfunction()
