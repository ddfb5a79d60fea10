# zv_add_gtest(<name> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>] [LABELS <labels...>])
# Builds one GoogleTest program and registers each of its tests with CTest,
# and the whole program once more in a shuffled order (zv_add_shuffled_run).
function(zv_add_gtest name)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "SOURCES;LIBS;ENV;LABELS" ${ARGN})
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  set(_props "")
  if(ARG_ENV)
    # The discovery script splits list-valued properties, so the environment
    # is given through env(1) as the tests' launcher instead.
    set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "/usr/bin/env;${ARG_ENV}")
  endif()
  if(ARG_LABELS)
    list(APPEND _props LABELS "${ARG_LABELS}")
  endif()
  gtest_discover_tests(${name} DISCOVERY_TIMEOUT 60
    PROPERTIES ${_props})
  zv_add_shuffled_run(${name} ENV ${ARG_ENV} LABELS ${ARG_LABELS})
endfunction()

# zv_add_shuffled_run(<gtest target> [ENV <VAR=value...>] [LABELS <labels...>]
#                     [PROPERTIES <test properties...>])
# Registers the CTest test "<target>.shuffled": the whole program in one
# process, its tests in a random order (the seed is printed first; rerun
# with --gtest_shuffle --gtest_random_seed=<seed>). It fails when a test
# depends on what another one left behind in the process. The run has a
# temporary folder of its own (TEST_TMPDIR and TMPDIR), so that it never
# meets the files of the per-test runs that CTest runs beside it. Label
# "shuffled" selects these runs alone (ctest -L shuffled), -LE shuffled
# leaves them out.
function(zv_add_shuffled_run target)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "" "ENV;LABELS;PROPERTIES" ${ARGN})
  set(_tmp ${CMAKE_CURRENT_BINARY_DIR}/${target}.shuffled.tmp)
  add_test(NAME ${target}.shuffled
    COMMAND /bin/sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" sh ${_tmp}
      /usr/bin/env TEST_TMPDIR=${_tmp} TMPDIR=${_tmp} ${ARG_ENV}
      $<TARGET_FILE:${target}> --gtest_shuffle)
  set_tests_properties(${target}.shuffled PROPERTIES LABELS "${ARG_LABELS};shuffled" ${ARG_PROPERTIES})
endfunction()
