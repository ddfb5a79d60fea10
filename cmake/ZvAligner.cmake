# The aligner's per-folder build: one static library per layer folder, with
# the folder's tests and benchmark programs. Called from the folders' own
# CMakeLists after aligner/CMakeLists.txt has set ZV_ALIGNER_DIR and
# ZV_ALIGNER_LAYERS.

# zv_aligner_module(<name> SOURCES <files...> [DEPS <libraries...>] [TESTS]
#                   [BENCHES <target> <source> [<target> <source>...]])
# Builds the static library zv_<name> of the current layer folder. DEPS may
# name only libraries of lower layers (checked here). TESTS adds the folder's
# tests/ when tests are built. Each BENCHES pair is a benchmark program linked
# with zv_<name>, built in every tree (bench/ scripts run them; not tests).
function(zv_aligner_module name)
  cmake_parse_arguments(ARG "TESTS" "" "SOURCES;DEPS;BENCHES" ${ARGN})
  file(RELATIVE_PATH folder ${ZV_ALIGNER_DIR} ${CMAKE_CURRENT_SOURCE_DIR})
  list(FIND ZV_ALIGNER_LAYERS "${folder}" layer)
  if(layer LESS 0)
    message(FATAL_ERROR "aligner/${folder} is not listed in aligner/layers.txt")
  endif()
  add_library(zv_${name} STATIC ${ARG_SOURCES})
  target_include_directories(zv_${name} PUBLIC ${ZV_ALIGNER_DIR})
  set_property(TARGET zv_${name} PROPERTY ZV_LAYER ${layer})
  foreach(dep IN LISTS ARG_DEPS)
    if(TARGET ${dep})
      get_property(dep_layer TARGET ${dep} PROPERTY ZV_LAYER)
      if(NOT dep_layer STREQUAL "" AND NOT dep_layer LESS layer)
        message(FATAL_ERROR "zv_${name} (aligner/${folder}) may not link ${dep}, which is not below it in aligner/layers.txt")
      endif()
    elseif(dep MATCHES "^zv_")
      message(FATAL_ERROR "zv_${name} links ${dep}, which is not built before it: a library may link only lower layers")
    endif()
  endforeach()
  if(ARG_DEPS)
    target_link_libraries(zv_${name} PUBLIC ${ARG_DEPS})
  endif()
  if(ARG_TESTS AND ZV_TESTS)
    add_subdirectory(tests)
  endif()
  while(ARG_BENCHES)
    list(POP_FRONT ARG_BENCHES bench source)
    add_executable(${bench} ${source})
    target_link_libraries(${bench} PRIVATE zv_${name})
  endwhile()
endfunction()
