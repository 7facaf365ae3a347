# The warnings every target of the project is built with, tests included. CI turns
# FILTERHOST_WARNINGS_AS_ERRORS on, so a warning anywhere fails its run.
add_library(filterhost_warnings INTERFACE)
target_compile_options(filterhost_warnings INTERFACE -Wall -Wextra
  $<$<BOOL:${FILTERHOST_WARNINGS_AS_ERRORS}>:-Werror>)

# Called once every target exists: a target that was added without the warnings target (a new
# test program, say) gets it here, so that none is built with fewer warnings than the rest.
# Directories outside this source tree (googletest) keep their own flags.
function(filterhost_warnings_on_every_target)
  set(pending ${PROJECT_SOURCE_DIR})
  while(pending)
    list(POP_FRONT pending dir)
    get_property(subdirs DIRECTORY ${dir} PROPERTY SUBDIRECTORIES)
    foreach(subdir ${subdirs})
      cmake_path(IS_PREFIX PROJECT_SOURCE_DIR ${subdir} NORMALIZE inside)
      if(inside)
        list(APPEND pending ${subdir})
      endif()
    endforeach()
    get_property(targets DIRECTORY ${dir} PROPERTY BUILDSYSTEM_TARGETS)
    foreach(target ${targets})
      get_target_property(type ${target} TYPE)
      if(NOT type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|STATIC_LIBRARY|MODULE_LIBRARY|OBJECT_LIBRARY)$")
        continue()
      endif()
      get_target_property(links ${target} LINK_LIBRARIES)
      if(NOT "filterhost_warnings" IN_LIST links)
        set_property(TARGET ${target} APPEND PROPERTY LINK_LIBRARIES filterhost_warnings)
      endif()
    endforeach()
  endwhile()
endfunction()
