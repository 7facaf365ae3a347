# Sources that use no Windows API: they build into the DLL and natively for sanitizers and fuzzers.
set(FILTERHOST_PORTABLE_SOURCES
  ${PROJECT_SOURCE_DIR}/src/catalog/PiplParser.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/PimiParser.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/PeImage.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/PeExports.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/PeResources.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/ModuleReader.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/CatalogCache.cpp
  ${PROJECT_SOURCE_DIR}/src/host/StateBlob.cpp
  ${PROJECT_SOURCE_DIR}/src/suites/DescriptorFormat.cpp
  ${PROJECT_SOURCE_DIR}/src/run/TileGeometry.cpp
  ${PROJECT_SOURCE_DIR}/src/support/Utf8Text.cpp
  ${PROJECT_SOURCE_DIR}/src/isolation/WorkerMessage.cpp
  ${PROJECT_SOURCE_DIR}/src/run/RunMonitor.cpp
  ${PROJECT_SOURCE_DIR}/src/run/ImageLayout.cpp
  ${PROJECT_SOURCE_DIR}/src/run/PixelConversion.cpp
)
