# filterhost_add_wine_test(<name> SOURCES <files...> [GUI] [LIBRARIES <libs...>] [DEPENDS <targets...>])
#
# A googletest executable that runs under Wine, one ctest entry per test case. Every entry gets
# the run's Wine prefix; GUI tests run inside their own Xvfb, started and stopped per process.
# DEPENDS names fixture modules that must be built with the test.
set(FILTERHOST_WINEPREFIX ${CMAKE_BINARY_DIR}/wineprefix CACHE PATH "Wine prefix of the test runs")
set(CMAKE_RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR}/bin)

add_custom_target(fixtures)

function(filterhost_add_wine_test name)
  cmake_parse_arguments(TEST "GUI" "" "SOURCES;LIBRARIES;DEPENDS" ${ARGN})
  add_executable(${name} ${TEST_SOURCES})
  target_link_libraries(${name} PRIVATE filterhost filterhost_test_support filterhost_warnings GTest::gtest_main
    ${TEST_LIBRARIES})
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src ${PROJECT_SOURCE_DIR}/tests)
  if(TEST_DEPENDS)
    add_dependencies(${name} ${TEST_DEPENDS})
  endif()
  # The prefix travels with the emulator, so that test discovery uses it too.
  set(emulator env WINEPREFIX=${FILTERHOST_WINEPREFIX} WINEDEBUG=-all ${WINE64})
  if(TEST_GUI)
    set(emulator ${PROJECT_SOURCE_DIR}/tests/support/with-xvfb.sh ${emulator})
  endif()
  set_target_properties(${name} PROPERTIES CROSSCOMPILING_EMULATOR "${emulator}")
  gtest_discover_tests(${name}
    DISCOVERY_MODE PRE_TEST
    DISCOVERY_TIMEOUT 60
    PROPERTIES TIMEOUT 120)
endfunction()
