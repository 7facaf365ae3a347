# Sources that use no Windows API: they build into the DLL and natively for sanitizers and fuzzers.
set(FILTERHOST_PORTABLE_SOURCES
  ${PROJECT_SOURCE_DIR}/src/catalog/PiplParser.cpp
  ${PROJECT_SOURCE_DIR}/src/catalog/PimiParser.cpp
  ${PROJECT_SOURCE_DIR}/src/host/StateBlob.cpp
  ${PROJECT_SOURCE_DIR}/src/engine/TileGeometry.cpp
)
