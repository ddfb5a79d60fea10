# zv_add_gtest(<name> SOURCES <files...> LIBS <libs...> [ENV <VAR=value...>] [LABELS <labels...>])
# Builds one GoogleTest program and registers each of its tests with CTest.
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
endfunction()
