# The third-party code the build uses, found where the system keeps it. Each location is a cache
# variable, so that another machine points at its own copy:
#   FILTERHOST_GOOGLETEST_SOURCE_DIR  googletest's sources (built with the tests, for Windows too)
#   FILTERHOST_STB_INCLUDE_DIR        the folder holding stb_image.h and stb_image_write.h
#   FILTERHOST_CLI11_INCLUDE_DIR      the folder holding CLI/CLI.hpp
#   FILTERHOST_JSON_INCLUDE_DIR       the folder holding nlohmann/json.hpp
# Header-only libraries of the build machine are not under the cross compiler's root, so their
# searches leave it; their folders are never put on the Windows include path whole (they hold
# the build machine's C library too): stb has a folder of its own, and CLI11 is reached through
# a forwarding header in the build tree.
if(BUILD_TESTING)
  find_path(FILTERHOST_GOOGLETEST_SOURCE_DIR NAMES googletest/include/gtest/gtest.h
    PATHS /usr/src/googletest /usr/local/src/googletest NO_CMAKE_FIND_ROOT_PATH
    DOC "googletest source tree")
  if(NOT FILTERHOST_GOOGLETEST_SOURCE_DIR)
    message(FATAL_ERROR "googletest sources not found: set FILTERHOST_GOOGLETEST_SOURCE_DIR (Debian: googletest)")
  endif()
endif()

if(WIN32 AND (FILTERHOST_BUILD_TOOLS OR BUILD_TESTING))
  find_path(FILTERHOST_STB_INCLUDE_DIR NAMES stb_image.h PATH_SUFFIXES stb NO_CMAKE_FIND_ROOT_PATH
    DOC "folder of stb_image.h")
  if(NOT FILTERHOST_STB_INCLUDE_DIR)
    message(FATAL_ERROR "stb not found: set FILTERHOST_STB_INCLUDE_DIR (Debian: libstb-dev)")
  endif()
  add_library(filterhost_stb INTERFACE)
  target_include_directories(filterhost_stb SYSTEM INTERFACE ${FILTERHOST_STB_INCLUDE_DIR})
endif()

if(WIN32 AND FILTERHOST_BUILD_TOOLS)
  find_path(FILTERHOST_CLI11_INCLUDE_DIR NAMES CLI/CLI.hpp NO_CMAKE_FIND_ROOT_PATH
    DOC "folder holding CLI/CLI.hpp")
  if(NOT FILTERHOST_CLI11_INCLUDE_DIR)
    message(FATAL_ERROR "CLI11 not found: set FILTERHOST_CLI11_INCLUDE_DIR (Debian: libcli11-dev)")
  endif()
  set(forwarding ${CMAKE_BINARY_DIR}/third-party/cli11)
  file(CONFIGURE OUTPUT ${forwarding}/CLI/CLI.hpp
    CONTENT "#include \"${FILTERHOST_CLI11_INCLUDE_DIR}/CLI/CLI.hpp\"\n")
  add_library(filterhost_cli11 INTERFACE)
  target_include_directories(filterhost_cli11 SYSTEM INTERFACE ${forwarding})
endif()

# nlohmann-json reads and writes presets, in the library's portable code (so natively too). Its
# headers include each other by <nlohmann/...>, so the build tree gets a link to that folder alone.
find_path(FILTERHOST_JSON_INCLUDE_DIR NAMES nlohmann/json.hpp NO_CMAKE_FIND_ROOT_PATH
  DOC "folder holding nlohmann/json.hpp")
if(NOT FILTERHOST_JSON_INCLUDE_DIR)
  message(FATAL_ERROR "nlohmann-json not found: set FILTERHOST_JSON_INCLUDE_DIR (Debian: nlohmann-json3-dev)")
endif()
set(json_forwarding ${CMAKE_BINARY_DIR}/third-party/json)
file(MAKE_DIRECTORY ${json_forwarding})
file(CREATE_LINK ${FILTERHOST_JSON_INCLUDE_DIR}/nlohmann ${json_forwarding}/nlohmann SYMBOLIC)
add_library(filterhost_json INTERFACE)
target_include_directories(filterhost_json SYSTEM INTERFACE ${json_forwarding})
