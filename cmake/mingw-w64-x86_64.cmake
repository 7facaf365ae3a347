# Cross build for 64-bit Windows; tests run through Wine (WINE64).
set(FILTERHOST_MINGW_TRIPLET x86_64-w64-mingw32)
set(FILTERHOST_MINGW_PROCESSOR x86_64)
set(FILTERHOST_WINE_VARIABLE WINE64)
set(FILTERHOST_WINE_NAMES wine64 wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
