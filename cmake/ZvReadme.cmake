# Every command of README.md run as printed against the programs of this
# tree (cmake/check_readme.sh), each in a private temporary folder.
if(ZV_TESTS)
  add_test(NAME suite.readme
    COMMAND bash ${CMAKE_CURRENT_LIST_DIR}/check_readme.sh ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR})
  set_tests_properties(suite.readme PROPERTIES LABELS "install;readme" TIMEOUT 120 ENVIRONMENT "${ZQ_TEST_ENV}")
endif()
