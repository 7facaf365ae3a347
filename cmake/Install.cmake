# cmake --install lays out the header, the DLL, the import library and a package config, so that
# an application can find_package(filterhost) and link filterhost::filterhost.
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

install(TARGETS filterhost EXPORT filterhostTargets
  RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR}
  LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR}
  ARCHIVE DESTINATION ${CMAKE_INSTALL_LIBDIR})
install(TARGETS filterhost_worker RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
install(DIRECTORY ${PROJECT_SOURCE_DIR}/include/filterhost DESTINATION ${CMAKE_INSTALL_INCLUDEDIR})
install(EXPORT filterhostTargets NAMESPACE filterhost::
  DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/filterhost)

configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/filterhostConfig.cmake.in
  ${CMAKE_CURRENT_BINARY_DIR}/filterhostConfig.cmake
  INSTALL_DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/filterhost)
write_basic_package_version_file(${CMAKE_CURRENT_BINARY_DIR}/filterhostConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${CMAKE_CURRENT_BINARY_DIR}/filterhostConfig.cmake
              ${CMAKE_CURRENT_BINARY_DIR}/filterhostConfigVersion.cmake
        DESTINATION ${CMAKE_INSTALL_LIBDIR}/cmake/filterhost)
