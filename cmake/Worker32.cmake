# The 32-bit worker and the 32-bit plug-ins, built by a sub-build of this same source tree with
# the 32-bit mingw-w64 compiler into <build>/worker32 (plug-ins in worker32/plugins and
# worker32/fixtures); the worker itself lands beside the library. Without that compiler the
# library still builds, and 32-bit plug-ins report that no worker is at hand.
find_program(FILTERHOST_I686_COMPILER i686-w64-mingw32-g++-posix)
if(NOT FILTERHOST_I686_COMPILER)
  message(STATUS "No i686-w64-mingw32-g++-posix: building without the 32-bit worker")
  return()
endif()
include(ExternalProject)
include(GNUInstallDirs)
ExternalProject_Add(filterhost_worker32_build
  SOURCE_DIR ${PROJECT_SOURCE_DIR}
  BINARY_DIR ${CMAKE_BINARY_DIR}/worker32
  CMAKE_ARGS -DCMAKE_TOOLCHAIN_FILE=${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686.cmake
             -DCMAKE_BUILD_TYPE=${CMAKE_BUILD_TYPE}
             -DFILTERHOST_WORKER32_ONLY=ON
             -DBUILD_TESTING=OFF
             -DFILTERHOST_WARNINGS_AS_ERRORS=${FILTERHOST_WARNINGS_AS_ERRORS}
             -DFILTERHOST_WORKER_OUTPUT_DIRECTORY=${CMAKE_BINARY_DIR}/bin
  BUILD_ALWAYS ON
  INSTALL_COMMAND "")
add_dependencies(filterhost filterhost_worker32_build)
install(PROGRAMS ${CMAKE_BINARY_DIR}/bin/filterhost-worker32.exe DESTINATION ${CMAKE_INSTALL_BINDIR} OPTIONAL)
