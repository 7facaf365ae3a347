/* filterhost's C interface: every FilterHost operation, plus catalog access for applications with
 * their own Filter menu. Plain C, so that programs built with any compiler (MSVC, Delphi, C) can
 * use the DLL; the C++ class binds an application to the compiler family that built the DLL.
 *
 * A filterhost_host is a host object. All host objects share the process-wide catalog, the
 * loaded filter instances and the restore cache. Call the library from one thread at a time. */
#ifndef FILTERHOST_FILTERHOST_C_H
#define FILTERHOST_FILTERHOST_C_H

#include <windows.h>

#ifdef __cplusplus
#define FILTERHOST_C_LINKAGE extern "C"
#else
#define FILTERHOST_C_LINKAGE
#endif
#if defined(FILTERHOST_BUILDING_LIBRARY)
#define FILTERHOST_C_API FILTERHOST_C_LINKAGE __declspec(dllexport)
#else
#define FILTERHOST_C_API FILTERHOST_C_LINKAGE __declspec(dllimport)
#endif

typedef struct filterhost_host filterhost_host;

/* The same layout as the C++ ImageBuffer: rows top to bottom without gaps, each row columns x 3
 * bytes of red, green, blue; rows and columns in 1..32767, byteCount = rows x columns x 3. */
typedef struct filterhost_image {
  int byteCount;
  int rows;
  int columns;
  unsigned char* pixels;
} filterhost_image;

/* Host objects. */
FILTERHOST_C_API filterhost_host* filterhost_create(void);
FILTERHOST_C_API filterhost_host* filterhost_clone(filterhost_host* host);  /* names the same instance */
FILTERHOST_C_API void filterhost_destroy(filterhost_host* host);            /* releases nothing shared */

/* The catalog. */
FILTERHOST_C_API void filterhost_load_filters(filterhost_host* host, const char* folder);
FILTERHOST_C_API void filterhost_unload_filters(filterhost_host* host);
FILTERHOST_C_API int filterhost_filters_loaded(filterhost_host* host);

/* Catalog access, by catalog index 0 .. count-1. The texts stay valid until the next
 * filterhost_unload_filters (or FilterHost::unloadFilters); an index outside the catalog gives
 * a null text. The category is the property list's 'catg' text, empty when absent. */
FILTERHOST_C_API int filterhost_filter_count(filterhost_host* host);
FILTERHOST_C_API const char* filterhost_filter_name_at(filterhost_host* host, int index);
FILTERHOST_C_API const char* filterhost_filter_category_at(filterhost_host* host, int index);
FILTERHOST_C_API const char* filterhost_filter_module_at(filterhost_host* host, int index);

/* Chooses the filter at index without the dialog, as a confirmed dialog would: the next
 * filterhost_reapply loads that filter (showing its own dialog, if it has one) and runs it.
 * 1 on success, 0 for an index outside the catalog (the host is then unchanged). */
FILTERHOST_C_API int filterhost_select_filter(filterhost_host* host, int index);

/* Running filters. Each returns 1 when a filter ran and the pixels hold its output, else 0. */
FILTERHOST_C_API int filterhost_select_and_apply(filterhost_host* host, filterhost_image* image, HWND parent);
FILTERHOST_C_API int filterhost_reapply(filterhost_host* host, filterhost_image* image);
FILTERHOST_C_API const char* filterhost_filter_name(filterhost_host* host);  /* valid while host lives */

/* Saved state. get_state hands out a blob to release with filterhost_free_state (null and size 0
 * when the host holds no filter); set_state returns 0, -1 (the restore failed), -2 (no filter of
 * that name) or -3 (a malformed blob). */
FILTERHOST_C_API void filterhost_get_state(filterhost_host* host, unsigned char** blob, int* size);
FILTERHOST_C_API void filterhost_free_state(unsigned char* blob);
FILTERHOST_C_API int filterhost_set_state(filterhost_host* host, const unsigned char* blob);

#endif
