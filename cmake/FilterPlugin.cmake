# filterhost_add_plugin(<name> SOURCES <files...> RESOURCES <description> [FOLDER <dir>]
#                       [OUTPUT_NAME <file name without .8bf>] [LIBRARIES <libs...>])
#
# Builds a real filter module <name>.8bf from C or C++ sources and a readable description of
# its resources (property lists, legacy PiMI/_8BFM resources, raw bytes), whose bytes
# tools/plugin-resources.py writes. FOLDER is relative to the build tree's fixtures/ folder
# unless absolute; the default is fixtures/<name>.
function(filterhost_add_plugin name)
  cmake_parse_arguments(PLUGIN "" "RESOURCES;FOLDER;OUTPUT_NAME" "SOURCES;LIBRARIES" ${ARGN})
  if(NOT PLUGIN_FOLDER)
    set(PLUGIN_FOLDER ${name})
  endif()
  if(NOT IS_ABSOLUTE "${PLUGIN_FOLDER}")
    set(PLUGIN_FOLDER ${CMAKE_BINARY_DIR}/fixtures/${PLUGIN_FOLDER})
  endif()
  set(sources ${PLUGIN_SOURCES})
  if(PLUGIN_RESOURCES)
    get_filename_component(description ${PLUGIN_RESOURCES} ABSOLUTE)
    set(generated ${CMAKE_CURRENT_BINARY_DIR}/${name}_resources)
    add_custom_command(
      OUTPUT ${generated}/${name}.rc
      COMMAND ${Python3_EXECUTABLE} ${PROJECT_SOURCE_DIR}/tools/plugin-resources.py
              ${description} -o ${generated}/${name}.rc
      DEPENDS ${description} ${PROJECT_SOURCE_DIR}/tools/plugin-resources.py
      COMMENT "Writing the resources of ${name}.8bf"
      VERBATIM)
    list(APPEND sources ${generated}/${name}.rc)
  endif()
  add_library(${name} MODULE ${sources})
  if(PLUGIN_RESOURCES)
    target_include_directories(${name} PRIVATE ${generated})
  endif()
  target_include_directories(${name} PRIVATE ${PROJECT_SOURCE_DIR}/src)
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
