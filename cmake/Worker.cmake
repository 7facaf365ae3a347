# filterhost_add_worker(<target> <output name>)
#
# The worker executable that runs plug-ins out of process, for the address size of the current
# toolchain: the engine, the callback suites and the catalog's entry list compiled for it, around
# the worker's request loop. Its files sit beside the library's.
function(filterhost_add_worker target output_name)
  file(GLOB sources CONFIGURE_DEPENDS
       ${PROJECT_SOURCE_DIR}/src/engine/*.cpp ${PROJECT_SOURCE_DIR}/src/run/*.cpp
       ${PROJECT_SOURCE_DIR}/src/suites/*.cpp ${PROJECT_SOURCE_DIR}/src/worker/*.cpp)
  list(REMOVE_ITEM sources ${FILTERHOST_PORTABLE_SOURCES})
  add_executable(${target} ${sources}
                 ${PROJECT_SOURCE_DIR}/src/catalog/Catalog.cpp
                 ${PROJECT_SOURCE_DIR}/src/ui/PluginWindows.cpp)
  target_include_directories(${target} PRIVATE ${PROJECT_SOURCE_DIR}/src)
  target_link_libraries(${target} PRIVATE filterhost_warnings filterhost_platform filterhost_portable gdi32 user32)
  set_target_properties(${target} PROPERTIES OUTPUT_NAME ${output_name})
  filterhost_split_debug_info(${target})
  if(FILTERHOST_WORKER_OUTPUT_DIRECTORY)
    set_target_properties(${target} PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${FILTERHOST_WORKER_OUTPUT_DIRECTORY})
  endif()
endfunction()
