# Test time limits. Every test has one, set from what it needs: at least three
# times its time on a busy two-core machine. ZV_TEST_TIMEOUT is the limit of
# the many tests that take a few seconds; a program whose tests need more
# gives TIMEOUT, and the shuffled runs of a program give SHUFFLED_TIMEOUT.
# Tests registered with add_test set their TIMEOUT where they are added.
set(ZV_TEST_TIMEOUT 60)
set(ZV_SHUFFLED_TIMEOUT 300)

# zv_add_gtest(<name> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>] [LABELS <labels...>]
#              [TIMEOUT <s>] [SHARDS <n>] [SHUFFLED_TIMEOUT <s>]
#              [DEFINES <NAME=value...>] [DEPENDS <targets...>])
# Builds one GoogleTest program and registers each of its tests with CTest,
# and the whole program once more in a shuffled order (zv_add_shuffled_run,
# in SHARDS parts). DEFINES are compile definitions of the program's own
# sources (fixture folders, programs it runs); DEPENDS, targets built first.
function(zv_add_gtest name)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "TIMEOUT;SHARDS;SHUFFLED_TIMEOUT" "SOURCES;LIBS;ENV;LABELS;DEFINES;DEPENDS" ${ARGN})
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZV_TEST_TIMEOUT})
  endif()
  add_executable(${name} ${ARG_SOURCES})
  target_link_libraries(${name} PRIVATE ${ARG_LIBS} GTest::gtest GTest::gtest_main)
  if(ARG_DEFINES)
    target_compile_definitions(${name} PRIVATE ${ARG_DEFINES})
  endif()
  if(ARG_DEPENDS)
    add_dependencies(${name} ${ARG_DEPENDS})
  endif()
  set(_props TIMEOUT ${ARG_TIMEOUT})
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
  zv_add_shuffled_run(${name} ENV ${ARG_ENV} LABELS ${ARG_LABELS}
    SHARDS ${ARG_SHARDS} TIMEOUT ${ARG_SHUFFLED_TIMEOUT})
endfunction()

# GoogleTest and the standard headers the tests use, precompiled once for all
# test programs of a kind instead of once per source (a third of a test
# source's compile): the programs (-fPIE) and the Qt ones (-fPIC, Qt's own
# flag). A precompiled header serves only the flags it was made with, so each
# kind's header is made by a small program built like the tests of that kind.
function(_zv_test_pch_host kind out)
  set(_host zv_test_pch_${kind})
  if(NOT TARGET ${_host})
    add_executable(${_host} EXCLUDE_FROM_ALL ${CMAKE_CURRENT_FUNCTION_LIST_DIR}/test_pch_host.cpp)
    target_link_libraries(${_host} PRIVATE GTest::gtest GTest::gtest_main)
    if(kind STREQUAL "qt")
      target_link_libraries(${_host} PRIVATE Qt5::Core)
    endif()
    target_compile_options(${_host} PRIVATE $<$<CONFIG:Sanitize>:-O0 -fno-sanitize=undefined>)
    target_precompile_headers(${_host} PRIVATE
      <gtest/gtest.h> <algorithm> <cstdio> <cstdlib> <cstring> <filesystem> <fstream> <functional>
      <map> <memory> <regex> <set> <sstream> <string> <utility> <vector>)
  endif()
  set(${out} ${_host} PARENT_SCOPE)
endfunction()

# zv_add_shuffled_run(<gtest target> [QT] [ENV <VAR=value...>] [LABELS <labels...>]
#                     [SHARDS <n>] [TIMEOUT <s>] [PROPERTIES <test properties...>])
# Registers the CTest test "<target>.shuffled": the whole program in one
# process, its tests in a random order (the seed is printed first; rerun
# with --gtest_shuffle --gtest_random_seed=<seed>). It fails when a test
# depends on what another one left behind in the process. With SHARDS n the
# program's tests are dealt into n parts ("<target>.shuffled.<i>", gtest's
# own sharding; rerun one with GTEST_TOTAL_SHARDS=n GTEST_SHARD_INDEX=i),
# each shuffled in a process of its own, so that a large program spreads
# over the cores. Each run has a temporary folder of its own (TEST_TMPDIR and
# TMPDIR), so that it never meets the files of the per-test runs that CTest
# runs beside it. Label "shuffled" selects these runs alone
# (ctest -L shuffled), -LE shuffled leaves them out.
# QT marks a Qt test program (it shares the Qt kind's precompiled header).
function(zv_add_shuffled_run target)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "QT" "SHARDS;TIMEOUT" "ENV;LABELS;PROPERTIES" ${ARGN})
  if(NOT ARG_SHARDS)
    set(ARG_SHARDS 1)
  endif()
  if(NOT ARG_TIMEOUT)
    set(ARG_TIMEOUT ${ZV_SHUFFLED_TIMEOUT})
  endif()
  # Every test program passes here: in the sanitizer tree its own sources are
  # compiled without optimisation and with AddressSanitizer alone (the code
  # under test keeps -O1 and both sanitizers). UBSan's checks of GoogleTest's
  # and the standard library's templates took half of a test's compile.
  target_compile_options(${target} PRIVATE $<$<CONFIG:Sanitize>:-O0 -fno-sanitize=undefined>)
  if(ARG_QT)
    _zv_test_pch_host(qt _host)
  else()
    _zv_test_pch_host(exe _host)
  endif()
  target_precompile_headers(${target} REUSE_FROM ${_host})
  math(EXPR _last "${ARG_SHARDS} - 1")
  foreach(_i RANGE ${_last})
    if(ARG_SHARDS EQUAL 1)
      set(_test ${target}.shuffled)
      set(_shard "")
    else()
      set(_test ${target}.shuffled.${_i})
      set(_shard GTEST_TOTAL_SHARDS=${ARG_SHARDS} GTEST_SHARD_INDEX=${_i})
    endif()
    set(_tmp ${CMAKE_CURRENT_BINARY_DIR}/${_test}.tmp)
    add_test(NAME ${_test}
      COMMAND /bin/sh -c "rm -rf \"$1\" && mkdir -p \"$1\" && shift && exec \"$@\"" sh ${_tmp}
        /usr/bin/env TEST_TMPDIR=${_tmp} TMPDIR=${_tmp} ${_shard} ${ARG_ENV}
        $<TARGET_FILE:${target}> --gtest_shuffle)
    set_tests_properties(${_test} PROPERTIES LABELS "${ARG_LABELS};shuffled" TIMEOUT ${ARG_TIMEOUT}
      ${ARG_PROPERTIES})
  endforeach()
endfunction()
