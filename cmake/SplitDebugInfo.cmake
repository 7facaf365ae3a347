# filterhost_split_debug_info(<target>)
#
# Moves the target's debug information into <file>.debug beside it, which the binary names in a
# debug link (gdb reads it from there). Under Wine a process maps every section of its modules,
# debug sections included: the tool and the library carry some 20 MB of it, and a parallel batch
# starts one process of the tool for each job. Without objcopy the binary keeps it.
function(filterhost_split_debug_info target)
  if(NOT CMAKE_OBJCOPY)
    return()
  endif()
  set(binary $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${binary} ${binary}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-debug --add-gnu-debuglink=${binary}.debug ${binary}
    VERBATIM)
endfunction()
