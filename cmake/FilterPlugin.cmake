# filterhost_add_plugin(<name> SOURCES <files...> RESOURCES <description> [FOLDER <dir>]
#                       [OUTPUT_NAME <file name without .8bf>] [LIBRARIES <libs...>])
#
# Builds a real filter module <name>.8bf from C or C++ sources and a readable description of
# its resources (property lists, legacy PiMI/_8BFM resources, raw bytes), whose bytes
# plugin-resources.py writes. FOLDER is relative to FILTERHOST_PLUGIN_OUTPUT_DIR unless
# absolute; the default is <that folder>/<name>.
#
# Where its parts are (the plug-in kit sets these to its own folders):
#   FILTERHOST_PLUGIN_RESOURCES_TOOL  plugin-resources.py
#   FILTERHOST_PLUGIN_INCLUDE_DIR     the folder with interface/FilterRecord.h
#   FILTERHOST_PLUGIN_OUTPUT_DIR      the base of relative FOLDERs (here: <build>/fixtures)
if(NOT FILTERHOST_PLUGIN_RESOURCES_TOOL)
  set(FILTERHOST_PLUGIN_RESOURCES_TOOL ${PROJECT_SOURCE_DIR}/tools/plugin-resources.py)
endif()
if(NOT FILTERHOST_PLUGIN_INCLUDE_DIR)
  set(FILTERHOST_PLUGIN_INCLUDE_DIR ${PROJECT_SOURCE_DIR}/src)
endif()
if(NOT FILTERHOST_PLUGIN_OUTPUT_DIR)
  set(FILTERHOST_PLUGIN_OUTPUT_DIR ${CMAKE_BINARY_DIR}/fixtures)
endif()

function(filterhost_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "RESOURCES;FOLDER;OUTPUT_NAME" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT PLUGIN_FOLDER)
    set(PLUGIN_FOLDER ${name})
  endif()
  if(NOT IS_ABSOLUTE "${PLUGIN_FOLDER}")
    set(PLUGIN_FOLDER ${FILTERHOST_PLUGIN_OUTPUT_DIR}/${PLUGIN_FOLDER})
  endif()
  set(sources ${PLUGIN_SOURCES})
  if(PLUGIN_RESOURCES)
    get_filename_component(description ${PLUGIN_RESOURCES} ABSOLUTE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources)
    add_custom_command(
      OUTPUT ${generated}/${name}.rc
      COMMAND ${Python3_EXECUTABLE} ${FILTERHOST_PLUGIN_RESOURCES_TOOL}
              ${description} -o ${generated}/${name}.rc
      DEPENDS ${description} ${FILTERHOST_PLUGIN_RESOURCES_TOOL}
      COMMENT "Writing the resources of ${name}.8bf"
      VERBATIM)
    list(APPEND sources ${generated}/${name}.rc)
  endif()
  add_library(${name} MODULE ${sources})
  if(PLUGIN_RESOURCES)
    target_include_directories(${name} PRIVATE ${generated})
  endif()
  target_include_directories(${name} PRIVATE ${FILTERHOST_PLUGIN_INCLUDE_DIR})
  target_link_libraries(${name} PRIVATE ${PLUGIN_LIBRARIES})
  if(TARGET filterhost_warnings)
    target_link_libraries(${name} PRIVATE filterhost_warnings)
  endif()
  set_target_properties(${name} PROPERTIES
    PREFIX "" SUFFIX ".8bf"
    LIBRARY_OUTPUT_DIRECTORY ${PLUGIN_FOLDER})
  if(PLUGIN_OUTPUT_NAME)
    set_target_properties(${name} PROPERTIES OUTPUT_NAME ${PLUGIN_OUTPUT_NAME})
  endif()
endfunction()
