# filterhost_add_wine_test(<name> SOURCES <files...> [GUI] [DRIVES_WINDOWS] [ISOLATED]
#                          [ISOLATED_CASES <gtest filter>] [SERIAL] [LIBRARIES <libs...>]
#                          [DEPENDS <targets...>])
#
# A googletest executable that runs under Wine, one ctest entry per test case. Every entry gets
# the run's Wine prefix; GUI tests run inside their own Xvfb, started and stopped per process.
# DRIVES_WINDOWS labels tests that drive real windows from a second thread "drives-windows" (a
# second try comes only from tests/retry-list.txt). Each entry passes only when the program
# printed the end marker and exited 0 (tests/support/require-pass.sh, see tests/CMakeLists.txt).
# DEPENDS names fixture modules that must be built with the test.
# ISOLATED runs every case a second time as isolated.<case>, with every host object's filters in
# worker processes; ISOLATED_CASES does the same for the cases its filter names (the others
# watch the plug-in through a module or host fields of the test's own process, which a worker's
# copy does not share). SERIAL runs each case with no other test beside it: the programs that start
# many Wine processes or crash many times over (workers, fault tables, soaks, published plug-ins)
# can stall one another in a shared prefix when they run together.
set(FILTERHOST_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the test runs")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_custom_target(fixtures)

function(filterhost_add_wine_test name)
  cmake_parse_arguments(TEST "GUI;DRIVES_WINDOWS;ISOLATED;SERIAL" "ISOLATED_CASES" "SOURCES;LIBRARIES;DEPENDS"
                        ${ARGN})
  add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE filterhost filterhost_test_support filterhost_warnings
    filterhost_test_main ${TEST_LIBRARIES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(TEST_DEPENDS)
    add_dependencies(${name} ${TEST_DEPENDS})
  endif()
  # The prefix travels with the emulator, so that test discovery uses it too.
  set(emulator env WINEPREFIX=${FILTERHOST_WINEPREFIX} WINEDEBUG=-all ${WINE64})
  if(TEST_GUI)
    set(emulator ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb.sh ${emulator})
  endif()
  set(emulator ${FILTERHOST_REQUIRE_PASS} ${FILTERHOST_TEST_END_MARKER} ${emulator})
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  # Each property is added only when it has a value: an empty LABELS would swallow the name of
  # the property after it, and the entry would get a label instead of that property.
  set(properties TIMEOUT 120)
  if(TEST_SERIAL)
    list(APPEND properties RUN_SERIAL TRUE)
  endif()
  if(TEST_DRIVES_WINDOWS)
    list(APPEND properties LABELS drives-windows)
  endif()
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES ${properties})
  set(isolated_filter "")
  if(TEST_ISOLATED_CASES)
    set(isolated_filter TEST_FILTER ${TEST_ISOLATED_CASES})
  endif()
  if(TEST_ISOLATED OR TEST_ISOLATED_CASES)
    gtest_discover_tests(${name}
      DISCOVERY_MODE PRE_TEST
      DISCOVERY_TIMEOUT 60
      TEST_PREFIX isolated.
      ${isolated_filter}
      PROPERTIES ${properties} ENVIRONMENT FILTERHOST_ISOLATION=out-of-process)
  endif()
endfunction()
