# Sources that use no Windows API, each in the portable/ folder of its subsystem: they build into
# the DLL and its workers, and natively for sanitizers and fuzzers.
file(GLOB FILTERHOST_PORTABLE_SOURCES CONFIGURE_DEPENDS ${PROJECT_SOURCE_DIR}/src/*/portable/*.cpp)
