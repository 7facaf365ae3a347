# The filterhost plug-in kit: everything a plug-in author needs to build a 64-bit filter module
# (.8bf) that any host of the interface loads. In the plug-in's CMakeLists.txt, configured with
# the kit's toolchain file (cmake -S . -B build --toolchain <kit>/cmake/mingw-w64-x86_64.cmake):
#
#   cmake_minimum_required(VERSION 3.20)
#   project(my_filter CXX)
#   include(<kit>/FilterhostPluginKit.cmake)
#   filterhost_add_plugin(my_filter SOURCES MyFilter.cpp RESOURCES my_filter.pipl OUTPUT_NAME MyFilter)
#
# The module lands in <build>/plugins/my_filter/ (FOLDER changes that). The sources include
# "interface/FilterRecord.h" (the record, the callback suites and the selectors); samples/ holds
# the sample filters as templates, README.md walks through a filter from an empty folder, and
# tools/plugin-resources.py documents the .pipl format (--help prints it).
get_filename_component(FILTERHOST_PLUGIN_KIT "${CMAKE_CURRENT_LIST_DIR}" ABSOLUTE)
find_package(Python3 REQUIRED COMPONENTS Interpreter)
enable_language(RC)
set(FILTERHOST_PLUGIN_RESOURCES_TOOL ${FILTERHOST_PLUGIN_KIT}/tools/plugin-resources.py)
set(FILTERHOST_PLUGIN_INCLUDE_DIR ${FILTERHOST_PLUGIN_KIT}/include)
if(NOT FILTERHOST_PLUGIN_OUTPUT_DIR)
  set(FILTERHOST_PLUGIN_OUTPUT_DIR ${CMAKE_BINARY_DIR}/plugins)
endif()
include(${FILTERHOST_PLUGIN_KIT}/cmake/FilterPlugin.cmake)
