# Cross build for 32-bit Windows (the 32-bit worker and plug-ins); they run under 32-bit Wine (WINE32).
set(FILTERHOST_MINGW_TRIPLET i686-w64-mingw32)
set(FILTERHOST_MINGW_PROCESSOR i686)
set(FILTERHOST_WINE_VARIABLE WINE32)
set(FILTERHOST_WINE_NAMES wine)
include(${CMAKE_CURRENT_LIST_DIR}/MingwToolchain.cmake)
