# zq_add_gtest(<name> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>] [LABELS <labels...>]
#              [FIXTURES <fixtures...>])
# Like zv_add_gtest, but every ENV entry reaches the test (the list is kept
# whole; tests are found in the sources), and the workbench's headless Qt and
# LeakSanitizer settings are added. A test that calls GTEST_SKIP is reported
# as skipped; the whole program also runs once shuffled (zv_add_shuffled_run).
# Every test, the shuffled run included, requires the CTest FIXTURES.
function(zq_add_gtest name)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS;FIXTURES" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set(_props SKIP_REGULAR_EXPRESSION "\\[  SKIPPED \\]")
  if(ARG_FIXTURES)
    list(APPEND _props FIXTURES_REQUIRED "${ARG_FIXTURES}")
  endif()
  # Tests are found in the sources, so their properties are set at configure
  # time and the environment list stays whole.
  gtest_add_tests(TARGET ${name} SOURCES ${ARG_SOURCES} TEST_LIST _tests)
  set_tests_properties(${_tests} PROPERTIES
    ENVIRONMENT "${ZQ_TEST_ENV};${ARG_ENV}"
    LABELS "plugins;${ARG_LABELS}"
    TIMEOUT ${ZV_TEST_TIMEOUT}
    ${_props})
  zv_add_shuffled_run(${name} QT ENV ${ZQ_TEST_ENV} ${ARG_ENV} LABELS plugins ${ARG_LABELS} PROPERTIES ${_props})
endfunction()
