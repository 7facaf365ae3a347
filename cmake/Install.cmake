# cmake --install lays out the header, the DLL, the import library and a package config, so that
# an application can find_package(filterhost) and link filterhost::filterhost; the workers are
# exported too (filterhost::worker, and filterhost::worker32 when it was built), and a pkg-config
# file serves builds without CMake.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS filterhost EXPORT filterhostTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
set_target_properties(filterhost_worker PROPERTIES EXPORT_NAME worker)
install(TARGETS filterhost_worker EXPORT filterhostTargets RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/filterhost DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT filterhostTargets NAMESPACE filterhost::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/filterhost)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/filterhostConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/filterhostConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/filterhost
  PATH_VARS CMAKE_INSTALL_BINDIR)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/filterhostConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/filterhostConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/filterhostConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/filterhost)

# The files an application ships beside its executable: the DLL and the workers it starts.
set(FILTERHOST_PC_RUNTIME_FILES "\${bindir}/filterhost.dll \${bindir}/filterhost-worker.exe")
if(FILTERHOST_I686_COMPILER)
  string(APPEND FILTERHOST_PC_RUNTIME_FILES " \${bindir}/filterhost-worker32.exe")
endif()
configure_file(${PROJECT_SOURCE_DIR}/cmake/filterhost.pc.in ${CMAKE_CURRENT_BINARY_DIR}/filterhost.pc @ONLY)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/filterhost.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# The plug-in kit, share/filterhost/plugin-kit: the declarations plug-ins are written against,
# the CMake function that builds a .8bf with its resources, its toolchain file, and the sample
# filters as templates. It needs nothing else of this repository.
set(kit ${CMAKE_INSTALL_DATADIR}/filterhost/plugin-kit)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/plugin-kit/FilterhostPluginKit.cmake
              ${PROJECT_SOURCE_DIR}/cmake/plugin-kit/README.md DESTINATION ${kit})
install(FILES ${PROJECT_SOURCE_DIR}/cmake/FilterPlugin.cmake ${PROJECT_SOURCE_DIR}/cmake/MingwToolchain.cmake
              ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-x86_64.cmake ${PROJECT_SOURCE_DIR}/cmake/mingw-w64-i686.cmake
        DESTINATION ${kit}/cmake)
install(PROGRAMS ${PROJECT_SOURCE_DIR}/tools/plugin-resources.py DESTINATION ${kit}/tools)
install(FILES ${PROJECT_SOURCE_DIR}/src/interface/FilterRecord.h DESTINATION ${kit}/include/interface)
install(FILES ${PROJECT_SOURCE_DIR}/src/interface/PluginTypes.h DESTINATION ${kit}/include/interface)
install(FILES ${PROJECT_SOURCE_DIR}/src/interface/ChannelPorts.h DESTINATION ${kit}/include/interface)
install(DIRECTORY ${PROJECT_SOURCE_DIR}/plugins/ DESTINATION ${kit}/samples
        PATTERN CMakeLists.txt EXCLUDE)
install(FILES ${PROJECT_SOURCE_DIR}/cmake/plugin-kit/samples-CMakeLists.txt DESTINATION ${kit}/samples
        RENAME CMakeLists.txt)
install(FILES ${PROJECT_SOURCE_DIR}/samples/landscape.png DESTINATION ${kit}/samples)
