/* filterhost's C interface: every FilterHost operation, plus catalog access for applications with
 * their own Filter menu. Plain C, so that programs built with any compiler (MSVC, Delphi, C) can
 * use the DLL; the C++ class binds an application to the compiler family that built the DLL.
 *
 * A filterhost_host is a host object. All host objects share the process-wide catalog, the
 * loaded filter instances and the restore cache. Call the library from one thread at a time.
 *
 * Texts: every char* text, in and out, is UTF-8 (folders, module paths, filter names and
 * categories), so names in any script work; the library converts to and from the system's
 * wide-character calls itself. Filter names come from the plug-ins' property lists, whose bytes
 * are in the plug-in's code page; the catalog hands them out converted to UTF-8. */
#ifndef FILTERHOST_FILTERHOST_C_H
#define FILTERHOST_FILTERHOST_C_H

#include <windows.h>

#include "filterhost_version.h"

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

/* What the last operation on a host object came to. Every operation that takes a host sets it
 * (the catalog reads filterhost_filter_count and filterhost_filter_*_at leave it alone); read it
 * with filterhost_last_result and filterhost_last_error. Values may be added; treat an unknown
 * one as a failure. */
typedef enum filterhost_result {
  FILTERHOST_OK = 0,
  /* The user cancelled: in a dialog, or the plug-in reported userCanceledErr (-128). */
  FILTERHOST_CANCELLED = 1,
  /* An argument was refused before anything ran: a null or inconsistent image, an index outside
   * the catalog, a malformed or truncated blob, a call while a run is in progress, or no filter
   * chosen. The host object is unchanged. */
  FILTERHOST_REFUSED_ARGUMENT = 2,
  /* The plug-in returned an error code from one of its selectors; the code is in
   * filterhost_error_info.pluginError, and the plug-in's own message, when it set one, in the
   * text. The pixels are untouched. */
  FILTERHOST_PLUGIN_ERROR = 3,
  /* The plug-in crashed (an exception was raised in its code); the exception code, the module and
   * the offset of the faulting instruction are in filterhost_error_info. The pixels are
   * untouched, and that instance of the filter is never called again: a later run of it gives
   * this code without calling it, until filterhost_unload_filters. */
  FILTERHOST_PLUGIN_FAULT = 4,
  /* No filter of that name, a selection left over from before filterhost_unload_filters, or a
   * module that could not be loaded or lacks its entry point. */
  FILTERHOST_NOT_FOUND = 5,
  /* Memory ran out inside the library; nothing was changed. */
  FILTERHOST_OUT_OF_MEMORY = 6,
  /* A side of the image is above 32767 and the plug-in keeps to the interface's 16-bit
   * coordinates: it was stopped after its start selector, no tile exchanged, the pixels
   * untouched. */
  FILTERHOST_IMAGE_TOO_LARGE = 7,
  /* Out of process: the worker process crashed, did not answer within the timeout (and was
   * ended) or exited; the text says which. The pixels are untouched, and the next call starts a
   * fresh worker. */
  FILTERHOST_WORKER_FAILED = 8
} filterhost_result;

/* The last operation's result in detail. The texts are copies, valid until the next operation
 * on the same host. */
typedef struct filterhost_error_info {
  int result;                      /* a filterhost_result */
  int pluginError;                 /* FILTERHOST_PLUGIN_ERROR, CANCELLED: the plug-in's code; else 0 */
  int selector;                    /* the selector (1..5) in which the plug-in failed, else 0 */
  unsigned int exceptionCode;      /* FILTERHOST_PLUGIN_FAULT: e.g. 0xC0000005; else 0 */
  unsigned long long faultAddress; /* the faulting instruction's address */
  unsigned long long faultOffset;  /* that address less the base of faultModule */
  char faultModule[260];           /* file name of the module holding the address, "" if none */
  char text[512];                  /* the one-line text of filterhost_last_error */
} filterhost_error_info;

/* The version of the DLL in use, "major.minor.patch"; FILTERHOST_VERSION_STRING is the version
 * of the header the application was built with. */
FILTERHOST_C_API const char* filterhost_version(void);

/* The same layout as the C++ ImageBuffer: rows top to bottom without gaps, each row columns x 3
 * bytes of red, green, blue; rows and columns in 1..300000, byteCount = rows x columns x 3
 * (at most 2147483647). A side above 32767 needs a plug-in that takes the interface's 32-bit
 * coordinates; others fail that run and leave the pixels untouched. */
typedef struct filterhost_image {
  int byteCount;
  int rows;
  int columns;
  unsigned char* pixels;
} filterhost_image;

/* An image as the application holds it: the same layout as the C++ ImageDescription (see
 * FilterHost.h for the whole contract). Rows are rowBytes apart; bottomUp 1 means the first row
 * in memory is the bottom one; 16-bit samples are native numbers 0..65535; mask (optional) is
 * one selection byte a pixel, 0 keeps the pixel, 255 takes the filter's output, values between
 * blend: (new x m + old x (255 - m) + 127) / 255. */
enum {
  FILTERHOST_LAYOUT_RGB = 0,
  FILTERHOST_LAYOUT_BGR = 1,
  FILTERHOST_LAYOUT_RGBA = 2,
  FILTERHOST_LAYOUT_BGRA = 3,
  FILTERHOST_LAYOUT_GREY = 4,
  FILTERHOST_LAYOUT_GREY_ALPHA = 5
};
typedef struct filterhost_image_description {
  int width;
  int height;
  int rowBytes;
  int bottomUp;
  int layout;
  int bitsPerChannel;
  unsigned char* pixels;
  const unsigned char* mask;
  int maskRowBytes;
} filterhost_image_description;

/* Image modes a filter declares, as bits of filterhost_filter_modes_at. */
#define FILTERHOST_MODE_GREY 0x2u
#define FILTERHOST_MODE_RGB 0x8u
#define FILTERHOST_MODE_GREY16 0x400u
#define FILTERHOST_MODE_RGB48 0x800u
#define FILTERHOST_MODE_TRANSPARENCY 0x80000000u /* it filters a transparency plane */

/* Host objects. create and clone give null when memory is short (clone also for a null host). */
FILTERHOST_C_API filterhost_host* filterhost_create(void);
FILTERHOST_C_API filterhost_host* filterhost_clone(filterhost_host* host); /* names the same instance */
/* Releases nothing shared, only the output copy kept after this host's last run. */
FILTERHOST_C_API void filterhost_destroy(filterhost_host* host);

/* The catalog. folder: UTF-8. Modules are read as data: no plug-in code runs until a filter is
 * applied. */
FILTERHOST_C_API void filterhost_load_filters(filterhost_host* host, const char* folder);
FILTERHOST_C_API void filterhost_unload_filters(filterhost_host* host);
FILTERHOST_C_API int filterhost_filters_loaded(filterhost_host* host);

/* filterhost_load_filters with options; a null options is filterhost_load_filters. cache_path
 * names a catalog cache file that the library reads and replaces (null for none): what each
 * module offered, keyed by its full path, size and modification time, so that a scan of
 * unchanged files opens none of them. A damaged or foreign cache is ignored and rewritten. */
typedef struct filterhost_scan_options {
  int recursive; /* 1: also every sub-folder, depth first, after the folder's own files */
  const char* cache_path;
} filterhost_scan_options;
FILTERHOST_C_API void filterhost_load_filters_with(filterhost_host* host, const char* folder,
                                                   const filterhost_scan_options* options);

/* Load results: filterhost_load_filters_with (options may be null) that says what it found.
 * 1 when the folder was listed, an empty one too; 0 for a null folder or host, or a call during
 * a run (FILTERHOST_REFUSED_ARGUMENT), or a folder that is missing, is a file, or cannot be
 * listed (FILTERHOST_NOT_FOUND), with filterhost_last_error naming the folder and the cause.
 * counts (may be null) gets what the call added, 0 and 0 on failure. The plain load calls
 * report the same failures through filterhost_last_result and filterhost_last_error. */
typedef struct filterhost_load_counts {
  int filters; /* filters appended to the catalog */
  int refused; /* files met that offer no filter (filterhost_refused_count grew by as many) */
} filterhost_load_counts;
FILTERHOST_C_API int filterhost_load_filters_counted(filterhost_host* host, const char* folder,
                                                     const filterhost_scan_options* options,
                                                     filterhost_load_counts* counts);

/* The files the scans met that offer no filter, in the order met, index 0 .. count-1, with the
 * reason for each: "not a module (...)", "no property list", "property list 16000
 * refused: <the rule>", "property list 16000: entry point 'Main' is not exported", ... The texts
 * stay valid until the next unload; an index outside gives a null text. */
FILTERHOST_C_API int filterhost_refused_count(filterhost_host* host);
FILTERHOST_C_API const char* filterhost_refused_path_at(filterhost_host* host, int index);
FILTERHOST_C_API const char* filterhost_refused_reason_at(filterhost_host* host, int index);

/* Catalog access, by catalog index 0 .. count-1. The texts stay valid until the next
 * filterhost_unload_filters (or FilterHost::unloadFilters); an index outside the catalog gives
 * a null text. The category is the property list's 'catg' text, empty when absent. */
FILTERHOST_C_API int filterhost_filter_count(filterhost_host* host);
FILTERHOST_C_API const char* filterhost_filter_name_at(filterhost_host* host, int index);
FILTERHOST_C_API const char* filterhost_filter_category_at(filterhost_host* host, int index);
FILTERHOST_C_API const char* filterhost_filter_module_at(filterhost_host* host, int index);
/* 64, or 32 for a 32-bit module, which runs in the 32-bit worker process; 0 for an index outside
 * the catalog. */
FILTERHOST_C_API int filterhost_filter_address_bits_at(filterhost_host* host, int index);
/* 1 for a module with managed (.NET) code, which always runs in a worker process of its address
 * size (loading it starts the .NET runtime, whose failure would end the application); 0 for
 * any other and for an index outside the catalog. */
FILTERHOST_C_API int filterhost_filter_is_managed_at(filterhost_host* host, int index);
/* The image modes the filter at index takes: bit m for the interface's image mode m (1 grey,
 * 3 RGB, 10 grey 16-bit, 11 RGB 48-bit, ...), plus FILTERHOST_MODE_TRANSPARENCY; 0 for an index
 * outside the catalog. A filter that declares no modes takes 8-bit RGB. */
FILTERHOST_C_API unsigned filterhost_filter_modes_at(filterhost_host* host, int index);

/* Chooses the filter at index without the dialog, as a confirmed dialog would: the next
 * filterhost_reapply loads that filter (showing its own dialog, if it has one) and runs it.
 * 1 on success, 0 for an index outside the catalog (the host is then unchanged). */
FILTERHOST_C_API int filterhost_select_filter(filterhost_host* host, int index);

/* Whether the filter at index has an About box: 1 it has, 0 it has none, -1 not known (or no
 * such index). Modules do not say so in their resources; a filter's answer is known once
 * filterhost_show_about has been called for it (or for another filter of the same module and
 * entry point) since it was loaded. */
#define FILTERHOST_ABOUT_UNKNOWN (-1)
FILTERHOST_C_API int filterhost_filter_has_about_at(filterhost_host* host, int index);

/* Shows the About box of the filter at index, owned by owner (null: the foreground window), and
 * returns when the user has closed it. The plug-in's call is guarded like every other. */
#define FILTERHOST_ABOUT_SHOWN 1         /* it was shown and closed */
#define FILTERHOST_ABOUT_NONE 0          /* the filter showed nothing: it has no About box */
#define FILTERHOST_ABOUT_NO_FILTER (-1)  /* no filter at that index */
#define FILTERHOST_ABOUT_BAD_MODULE (-2) /* the module cannot be loaded or lacks its entry point */
#define FILTERHOST_ABOUT_FAULT (-3)      /* the plug-in raised an exception (a crash) in the call */
FILTERHOST_C_API int filterhost_show_about(filterhost_host* host, int index, HWND owner);

/* Running filters. Each returns 1 when a filter ran and the pixels hold its output, else 0 with
 * the pixels untouched; filterhost_last_result says why. An image that is refused (see
 * FILTERHOST_REFUSED_ARGUMENT) is refused before any dialog opens, and leaves the host as it was.
 * A run that fails after it began (the plug-in's error or crash) leaves the host inactive, as
 * after a cancelled dialog: reapply then runs nothing until a filter is chosen again, while
 * filterhost_get_state still saves the instance that ran, if it stays loaded. Plug-in code runs on the calling
 * thread, on a stack of the library's own, so a plug-in's dialogs belong to the caller's thread.
 * select_and_apply's parent owns the "Select Filter" dialog and the plug-in's own dialogs;
 * reapply gives the plug-in the foreground window, reapply_with_owner the owner given (null: the
 * foreground window). */
FILTERHOST_C_API int filterhost_select_and_apply(filterhost_host* host, filterhost_image* image, HWND parent);
FILTERHOST_C_API int filterhost_reapply(filterhost_host* host, filterhost_image* image);
FILTERHOST_C_API int filterhost_reapply_with_owner(filterhost_host* host, filterhost_image* image, HWND owner);
FILTERHOST_C_API const char* filterhost_filter_name(filterhost_host* host); /* valid while host lives */
/* select_and_apply and reapply_with_owner on an image described as the application holds it. */
FILTERHOST_C_API int filterhost_select_and_apply_image(filterhost_host* host, const filterhost_image_description* image,
                                                       HWND parent);
FILTERHOST_C_API int filterhost_reapply_image(filterhost_host* host, const filterhost_image_description* image,
                                              HWND owner);

/* Saved state. get_state hands out a blob to release with filterhost_free_state (null and size 0
 * when the host holds no filter); set_state returns one of the FILTERHOST_SET_STATE_ values.
 * set_state reads the blob's size from its first four bytes; set_state_sized also takes the number
 * of bytes the caller holds and refuses (-3) a blob whose own size field differs from it, so that
 * a truncated or padded file is never read past its end. */
#define FILTERHOST_SET_STATE_RESTORED 0
#define FILTERHOST_SET_STATE_RESTORE_FAILED (-1) /* the plug-in refused, crashed, or memory ran out */
#define FILTERHOST_SET_STATE_NAME_NOT_FOUND (-2) /* no filter of the saved name is in the catalog */
#define FILTERHOST_SET_STATE_MALFORMED_BLOB (-3) /* the blob's sizes or texts are inconsistent */
FILTERHOST_C_API void filterhost_get_state(filterhost_host* host, unsigned char** blob, int* size);
FILTERHOST_C_API void filterhost_free_state(unsigned char* blob);
FILTERHOST_C_API int filterhost_set_state(filterhost_host* host, const unsigned char* blob);
FILTERHOST_C_API int filterhost_set_state_sized(filterhost_host* host, const unsigned char* blob, int size);

/* Error reporting, per host object. last_result is a filterhost_result (FILTERHOST_REFUSED_ARGUMENT
 * for a null host). last_error is a one-line English text for the user, "" after success, for
 * example "filter 'Untitled' crashed (access violation reading 0x8 at foundry.8bf+0x624D)";
 * valid until the next operation on host. get_error_info fills *info (1), or returns 0 for a null
 * host or info. Nothing thrown inside the library ever leaves an exported function: running out of
 * memory gives FILTERHOST_OUT_OF_MEMORY. */
FILTERHOST_C_API int filterhost_last_result(filterhost_host* host);
FILTERHOST_C_API const char* filterhost_last_error(filterhost_host* host);
FILTERHOST_C_API int filterhost_get_error_info(filterhost_host* host, filterhost_error_info* info);

/* Memory. A run keeps its image-sized output copy for the next run of the same size, so that a
 * reapply need not make one again; filterhost_unload_filters and destroying the host object that
 * ran last release it, and so does this call, for an application that wants the memory back now.
 * The next run makes a new copy. */
FILTERHOST_C_API void filterhost_trim_memory(filterhost_host* host);
/* Where the host's plug-ins run: in the application's process (the default) or each in a worker
 * process (filterhost-worker.exe beside the DLL), which a crash, a hang or an exit of the plug-in
 * takes down instead of the application; the run then fails and the pixels stay as they were.
 * 32-bit plug-ins always run in the 32-bit worker (filterhost-worker32.exe). The setting applies
 * to the filters the host loads from now on; the environment variable
 * FILTERHOST_ISOLATION=out-of-process makes out of process the default. set_isolation returns 0
 * for a null host or an unknown value. */
#define FILTERHOST_ISOLATION_IN_PROCESS 0
#define FILTERHOST_ISOLATION_OUT_OF_PROCESS 1
FILTERHOST_C_API int filterhost_set_isolation(filterhost_host* host, int isolation);
FILTERHOST_C_API int filterhost_get_isolation(filterhost_host* host);
/* The limit of out-of-process calls, in milliseconds, after which the worker is ended and the
 * call fails: for a run, the time the plug-in called nothing back (no progress report, abort test
 * or tile request), time while a window of its own shows (its dialog) not counted, as the run
 * watchdog counts in process; for the module's load in the worker and a restore, the whole call.
 * 0, the default, waits as long as it takes. */
FILTERHOST_C_API void filterhost_set_worker_timeout(filterhost_host* host, unsigned int milliseconds);
/* The run watchdog of runs in the application's process: once a running plug-in has called
 * nothing back (no progress report, abort test or tile request) for milliseconds, time while a
 * window of its own shows on the run's thread (its dialog) not counted, hung is called once, on
 * a thread of the library's, with the filter's name and the silence. A plug-in's code cannot be
 * stopped inside this process: the application reports the hang and ends, or goes on waiting.
 * 0 or a null hung (the default): no watchdog. Out of process, filterhost_set_worker_timeout
 * applies the same rule and ends the worker. */
typedef void (*filterhost_hang_callback)(void* user, const char* filter_name, unsigned int silent_ms);
FILTERHOST_C_API void filterhost_set_run_timeout(filterhost_host* host, unsigned int milliseconds,
                                                 filterhost_hang_callback hung, void* user);

/* The colours plug-ins are given, each 0xRRGGBB (8-bit red, green, blue), or
 * FILTERHOST_DEFAULT_COLOUR: the image's centre pixel as the foreground, white as the background.
 * They apply to the host's runs from now on; clones take them along. 1 on success, 0 (nothing
 * changed) for a null host or a value outside 0..0xFFFFFF that is not the default. */
#define FILTERHOST_DEFAULT_COLOUR (-1)
FILTERHOST_C_API int filterhost_set_foreground_colour(filterhost_host* host, int rgb);
FILTERHOST_C_API int filterhost_set_background_colour(filterhost_host* host, int rgb);

/* set_state with the window that owns a dialog the plug-in shows while it takes its settings back. */
FILTERHOST_C_API int filterhost_set_state_with_owner(filterhost_host* host, const unsigned char* blob, HWND owner);

/* Progress and cancel, per host object (clones get the same callbacks). The callbacks run during
 * a run, from inside the plug-in's calls (on the thread that runs the plug-in); they must return
 * quickly and must not call the library.
 *
 * progress: done of total, 0 <= done <= total, total >= 1, for the named filter. A run's first
 * report is 0 of 1; then come the plug-in's own figures, at most about 30 a second; the last
 * comes as the run ends: total of total when it completed, else the last figures again.
 * abort: asked whenever the plug-in tests for a stop; non-zero stops the run, which then fails
 * as cancelled with the pixels untouched.
 * request_cancel: callable from any thread; asks the run in progress on host to stop. The
 * plug-in's next abort test answers stop and its next tile request is refused with the cancel
 * code (-128), so that plug-ins that never test for a stop end too. A request made while nothing
 * runs is dropped when the next run starts. A run out of process (see filterhost_set_isolation)
 * is heard and stopped the same way, but its callbacks run on the thread that called the run,
 * while it waits for the worker: progress with the plug-in's figures as they were at each look
 * (about 30 a second), abort at most once a look, when the plug-in has tested since the last. */
typedef void (*filterhost_progress_callback)(void* user, const char* filter_name, int done, int total);
typedef int (*filterhost_abort_callback)(void* user);
FILTERHOST_C_API void filterhost_set_progress_callback(filterhost_host* host, filterhost_progress_callback callback,
                                                       void* user);
FILTERHOST_C_API void filterhost_set_abort_callback(filterhost_host* host, filterhost_abort_callback callback,
                                                    void* user);
FILTERHOST_C_API void filterhost_request_cancel(filterhost_host* host);

/* Saved states as documents: open a blob from filterhost_get_state (or a file), read and change
 * its filter, module and scripting parameters, and write it back, without knowing its layout.
 * Presets are the same as JSON text (UTF-8; the format is in docs/presets.md). A
 * filterhost_state belongs to no host and may be used from any thread, one at a time.
 *
 * Codes (keys, units, enumerations, classes) are four-character codes as numbers, the first
 * character in the high byte ('xprR' is 0x78707252). A nested object is reached by a path: the
 * keys of the objects from the top, each the first object of that key (depth 0: the top). */
typedef struct filterhost_state filterhost_state;

/* The types of scripting parameters. */
typedef enum filterhost_value_type {
  FILTERHOST_VALUE_INTEGER = 1,       /* integer */
  FILTERHOST_VALUE_FLOAT = 2,         /* number */
  FILTERHOST_VALUE_UNIT_FLOAT = 3,    /* unit, number */
  FILTERHOST_VALUE_BOOLEAN = 4,       /* integer, 0 or 1 */
  FILTERHOST_VALUE_TEXT = 5,          /* bytes, length: the filter's characters, no terminator */
  FILTERHOST_VALUE_ALIAS = 6,         /* bytes, length */
  FILTERHOST_VALUE_ENUMERATED = 7,    /* code: the enumeration; enum_value */
  FILTERHOST_VALUE_CLASS = 8,         /* code */
  FILTERHOST_VALUE_OBJECT = 9,        /* code: the class; its keys through a path */
  FILTERHOST_VALUE_COUNT = 10,        /* count */
  FILTERHOST_VALUE_STRING = 11,       /* bytes, length: at most 255 */
  FILTERHOST_VALUE_REFERENCE = 12,    /* bytes, length: exactly 276 */
  FILTERHOST_VALUE_SCOPED_CLASS = 13, /* code */
  FILTERHOST_VALUE_SCOPED_OBJECT = 14 /* code, as an object */
} filterhost_value_type;

/* One parameter's value; the members its type does not use are zero. Bytes read from a state
 * stay valid until the next change to that state or its closing. */
typedef struct filterhost_value {
  int type; /* a filterhost_value_type */
  int integer;
  unsigned int count;
  double number;
  unsigned int unit;
  unsigned int code;
  unsigned int enum_value;
  const unsigned char* bytes;
  int length;
} filterhost_value;

/* Opens a blob of size bytes (its own size field must say the same), checked as
 * filterhost_set_state checks it; null when it is refused, with the reason in why (UTF-8, cut to
 * why_size bytes; why may be null). */
FILTERHOST_C_API filterhost_state* filterhost_state_open(const unsigned char* blob, int size, char* why, int why_size);
/* A state without parameter block or scripting parameters, for a filter by name and module (a
 * full path, or a file name only). Null when a text is too long or empty. */
FILTERHOST_C_API filterhost_state* filterhost_state_create(const char* filter_name, const char* module_path);
/* Reads a preset of length bytes; null when it is refused, with "line:column: reason" in why. */
FILTERHOST_C_API filterhost_state* filterhost_state_from_preset(const char* json, int length, char* why, int why_size);
FILTERHOST_C_API void filterhost_state_close(filterhost_state* state);

/* The blob (release with filterhost_free_state) or the preset text (zero-terminated; release with
 * filterhost_state_free_text). FILTERHOST_OK, or FILTERHOST_REFUSED_ARGUMENT when the state
 * breaks a limit of the blob (its texts, block or parameters too long), or out of memory. */
FILTERHOST_C_API int filterhost_state_write(const filterhost_state* state, unsigned char** blob, int* size);
FILTERHOST_C_API int filterhost_state_to_preset(const filterhost_state* state, char** json);
FILTERHOST_C_API void filterhost_state_free_text(char* text);

/* The filter's name and module path (UTF-8, valid until the next change to the state), and the
 * parameter block. */
FILTERHOST_C_API const char* filterhost_state_filter_name(const filterhost_state* state);
FILTERHOST_C_API const char* filterhost_state_module_path(const filterhost_state* state);
FILTERHOST_C_API int filterhost_state_set_filter(filterhost_state* state, const char* filter_name,
                                                 const char* module_path);
FILTERHOST_C_API int filterhost_state_block(const filterhost_state* state, const unsigned char** bytes);
FILTERHOST_C_API int filterhost_state_set_block(filterhost_state* state, const unsigned char* bytes, int size);

/* Scripting parameters. key_count: the keys of the object at path, -1 when the path names none.
 * key_at: the index-th key (in the filter's order) and its value. get: the first parameter of
 * that key. set: changes the first parameter of that key, or adds it at the end; an object or
 * scoped object set so starts empty (its class from code), unless it was one already, whose
 * keys it keeps. remove: the first parameter of that key. They return FILTERHOST_OK,
 * FILTERHOST_NOT_FOUND (no such path, key or index) or FILTERHOST_REFUSED_ARGUMENT (a value
 * outside its type's limits, nesting deeper than 8 objects, 4096 keys in one object). */
FILTERHOST_C_API int filterhost_state_key_count(const filterhost_state* state, const unsigned int* path, int depth);
FILTERHOST_C_API int filterhost_state_key_at(const filterhost_state* state, const unsigned int* path, int depth,
                                             int index, unsigned int* key, filterhost_value* value);
FILTERHOST_C_API int filterhost_state_get(const filterhost_state* state, const unsigned int* path, int depth,
                                          unsigned int key, filterhost_value* value);
FILTERHOST_C_API int filterhost_state_set(filterhost_state* state, const unsigned int* path, int depth,
                                          unsigned int key, const filterhost_value* value);
FILTERHOST_C_API int filterhost_state_remove(filterhost_state* state, const unsigned int* path, int depth,
                                             unsigned int key);
/* Whether the state holds scripting parameters at all (a state with none gives its filter none
 * to play back); setting a key makes it hold them. */
FILTERHOST_C_API int filterhost_state_has_parameters(const filterhost_state* state);

/* Codes as presets write them: four printable ASCII characters, else "0x" and eight hexadecimal
 * digits. code_to_text fills text (at least 11 bytes); code_from_text returns 0 for a text of
 * neither form. */
FILTERHOST_C_API void filterhost_code_to_text(unsigned int code, char* text);
FILTERHOST_C_API int filterhost_code_from_text(const char* text, unsigned int* code);

#endif
