# Install rules of the suite: `cmake --install <build> --prefix P`.
# The install keeps the build's layout: programs in P/bin, the workbench and
# plug-in libraries in P/lib. Programs find their libraries through an RPATH
# relative to themselves, zqrun finds plug-ins named without a folder in
# bin/../lib, and the ensemble plug-in finds quorix in lib/../bin, so the
# prefix can be moved as a whole. Nothing else is read at run time: the
# aligner's scripts and matrices are compiled in.

# The programs, each under its own name only (the ensemble plug-in falls back
# to quorix when its tool name QUORIX is not found).
set(_zv_installed_programs "")
foreach(_program IN ITEMS zorvak quorix vesk vesk_mates zqrun)
  if(TARGET ${_program})
    install(TARGETS ${_program} RUNTIME DESTINATION ${ZV_INSTALL_BINDIR})
    list(APPEND _zv_installed_programs ${_program})
  endif()
endforeach()
if(TARGET zqrun)
  set_target_properties(zqrun PROPERTIES INSTALL_RPATH "$ORIGIN/${ZV_LIBDIR_FROM_BINDIR}")
endif()

# The workbench library and the plug-ins; the plug-ins link the core plug-in
# beside them.
set(_zv_installed_plugins "")
foreach(_library IN ITEMS zqworkbench ${ZV_PLUGINS})
  if(TARGET ${_library})
    set_target_properties(${_library} PROPERTIES INSTALL_RPATH "$ORIGIN")
    install(TARGETS ${_library} LIBRARY DESTINATION ${ZV_INSTALL_LIBDIR})
    if(NOT _library STREQUAL "zqworkbench")
      list(APPEND _zv_installed_plugins ${_library})
    endif()
  endif()
endforeach()

# The install checked from a temporary prefix: every program runs its help or
# a small job from there (cmake/check_install.sh).
if(ZV_TESTS)
  add_test(NAME suite.install
    COMMAND sh ${CMAKE_CURRENT_LIST_DIR}/check_install.sh ${CMAKE_COMMAND} ${CMAKE_BINARY_DIR} ${PROJECT_SOURCE_DIR}
            ${CMAKE_BINARY_DIR}/suite.install.tmp ${_zv_installed_programs} -- ${_zv_installed_plugins})
  set_tests_properties(suite.install PROPERTIES LABELS install TIMEOUT 120 ENVIRONMENT "${ZQ_TEST_ENV}")
endif()
