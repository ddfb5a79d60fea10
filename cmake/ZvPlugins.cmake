# Builds of the classification plug-ins (plugins/<name>): one helper for the
# library and one for its test programs.

# zv_add_plugin(<name> MODULES <module...> [LIBS <library...>])
# The shared library lib<name> from src/<module>.h and src/<module>.cpp of each
# module (Qt's moc on), its src folder public, linked to LIBS (every plug-in
# but the core one links taxasort, which brings the workbench), and its tests
# folder when tests are built.
function(zv_add_plugin name)
  cmake_parse_arguments(ARG "" "" "MODULES;LIBS" ${ARGN})
  find_package(Qt5 5.15 REQUIRED COMPONENTS Core Gui Widgets Xml)
  set(_sources "")
  foreach(_module IN LISTS ARG_MODULES)
    list(APPEND _sources src/${_module}.h src/${_module}.cpp)
  endforeach()
  add_library(${name} SHARED ${_sources})
  set_target_properties(${name} PROPERTIES AUTOMOC ON)
  target_include_directories(${name} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR}/src)
  target_link_libraries(${name} PUBLIC ${ARG_LIBS})
  if(ZV_TESTS)
    add_subdirectory(tests)
  endif()
endfunction()

# zv_add_plugin_tests(<target> SOURCES <file...> [PLUGIN <name>] [ENV <VAR=value...>]
#                     [FIXTURES <fixture...>] [DEPENDS <target...>]
#                     [WORKFLOW <file...> [WORKFLOW_ENV <VAR=value...>]])
# A test program of plug-in PLUGIN (default: the folder's plug-in, the name of
# the folder above tests/), linked to it and to the plug-in test support
# (plugins/testsupport), registered with zq_add_gtest under the labels
# "plugins" and the plug-in's name. Every test gets the plug-in's library as
# <NAME>_LIB, the core plug-in as TAXASORT_LIB and the runner as ZQ_RUNNER;
# the sources get the fixture folders <NAME>_TEST_DATA (tests/data) and
# TAXASORT_TEST_DATA. The runner and DEPENDS are built before the program.
# WORKFLOW: a second program <plugin>_workflow_tests of those sources, with the
# same settings and WORKFLOW_ENV besides ENV.
function(zv_add_plugin_tests target)
  if(NOT ZV_TESTS)
    return()
  endif()
  cmake_parse_arguments(ARG "" "PLUGIN" "SOURCES;ENV;FIXTURES;DEPENDS;WORKFLOW;WORKFLOW_ENV" ${ARGN})
  if(NOT ARG_PLUGIN)
    get_filename_component(_plugin_dir ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
    get_filename_component(ARG_PLUGIN ${_plugin_dir} NAME)
  endif()
  if(NOT TARGET zqplugintest)
    add_subdirectory(${PROJECT_SOURCE_DIR}/plugins/testsupport ${CMAKE_BINARY_DIR}/plugins/testsupport)
  endif()
  string(TOUPPER ${ARG_PLUGIN} _upper)
  zq_add_gtest(${target}
    SOURCES ${ARG_SOURCES}
    LIBS ${ARG_PLUGIN} zqplugintest
    ENV "${_upper}_LIB=$<TARGET_FILE:${ARG_PLUGIN}>"
        "TAXASORT_LIB=$<TARGET_FILE:taxasort>"
        "ZQ_RUNNER=$<TARGET_FILE:zqrun>"
        ${ARG_ENV}
    LABELS ${ARG_PLUGIN}
    FIXTURES ${ARG_FIXTURES})
  target_compile_definitions(${target} PRIVATE
    ${_upper}_TEST_DATA="${CMAKE_CURRENT_SOURCE_DIR}/data"
    TAXASORT_TEST_DATA="${PROJECT_SOURCE_DIR}/plugins/taxasort/tests/data")
  add_dependencies(${target} zqrun ${ARG_DEPENDS})
  if(ARG_WORKFLOW)
    zv_add_plugin_tests(${ARG_PLUGIN}_workflow_tests
      SOURCES ${ARG_WORKFLOW}
      PLUGIN ${ARG_PLUGIN}
      ENV ${ARG_ENV} ${ARG_WORKFLOW_ENV}
      FIXTURES ${ARG_FIXTURES}
      DEPENDS ${ARG_DEPENDS})
  endif()
endfunction()

# zv_add_plugin_fixture(<fixture> <script> <folder>)
# A CTest fixture: bash <script> <folder> makes the folder before the tests
# that require <fixture>, and the folder is removed after them.
function(zv_add_plugin_fixture fixture script folder)
  get_filename_component(_plugin_dir ${CMAKE_CURRENT_SOURCE_DIR} DIRECTORY)
  get_filename_component(_plugin ${_plugin_dir} NAME)
  add_test(NAME ${fixture}_make COMMAND bash ${script} ${folder})
  add_test(NAME ${fixture}_remove COMMAND ${CMAKE_COMMAND} -E rm -rf ${folder})
  set_tests_properties(${fixture}_make PROPERTIES FIXTURES_SETUP ${fixture})
  set_tests_properties(${fixture}_remove PROPERTIES FIXTURES_CLEANUP ${fixture})
  set_tests_properties(${fixture}_make ${fixture}_remove PROPERTIES LABELS "plugins;${_plugin}" TIMEOUT ${ZV_TEST_TIMEOUT})
endfunction()
