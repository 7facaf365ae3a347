/* The C interface exercised from C: every function, as a program built without C++ would call
 * it. Each case returns NULL when it passed, else a text saying what went wrong. */
#include <stdio.h>
#include <string.h>

#include "filterhost/filterhost_c.h"
#include "capi_cases.h"

/* Drives hosts through the C functions alone. A typical case scans a folder into an emptied
   catalog, finds a filter by name with indexOf, selects that index and runs it over a small buffer
   of three bytes per pixel. fillPattern and isInverted share one formula, so a run can be judged
   without a saved copy of the pixels. A failed CHECK returns from the case at once, so later steps
   may rely on what earlier checks established. */
#define CHECK(condition, message)     \
  do {                                \
    if (!(condition)) return message; \
  } while (0)

/* Writes i * 37 + 11 modulo 256: 11, 48, 85 and so on, with byte 11 giving 418 - 256 = 162. Since
   37 is odd, no value repeats within 256 bytes, so swapped or skipped bytes show up. */
static void fillPattern(unsigned char* pixels, int count) {
  int i;
  for (i = 0; i < count; ++i) pixels[i] = (unsigned char)(i * 37 + 11);
}

/* Recomputes the pattern instead of comparing with a copy, so the buffer must have been filled by
   fillPattern from its first byte. Byte 0 held 11 and must now be 244. */
static int isInverted(const unsigned char* pixels, int count) {
  int i;
  for (i = 0; i < count; ++i)
    if (pixels[i] != (unsigned char)(255 - (unsigned char)(i * 37 + 11))) return 0;
  return 1;
}

/* Gives the first entry whose name matches exactly, or -1. The host refuses -1 as an index, so a
   caller may pass the result straight to filterhost_select_filter and get 0 for a missing filter. */
static int indexOf(filterhost_host* host, const char* name) {
  int i, count = filterhost_filter_count(host);
  for (i = 0; i < count; ++i)
    if (strcmp(filterhost_filter_name_at(host, i), name) == 0) return i;
  return -1;
}

const char* capi_new_host_is_empty(void) {
  filterhost_host* host = filterhost_create();
  unsigned char pixels[12];
  filterhost_image image;
  /* Blob and size start with values that an empty answer does not have, so the later check proves
     that filterhost_get_state itself wrote NULL and 0. */
  unsigned char* blob = (unsigned char*)"sentinel";
  int size = 77;
  /* 2 rows of 2 pixels at 3 bytes each, with no padding between rows. */
  image.byteCount = 12;
  image.rows = 2;
  image.columns = 2;
  image.pixels = pixels;
  CHECK(host != NULL, "filterhost_create gave no host");
  CHECK(strcmp(filterhost_filter_name(host), "") == 0, "a new host names a filter");
  fillPattern(pixels, 12);
  /* Nothing was selected, so the call must answer 0 and leave the first and last bytes as the
     pattern set them, 11 and 162. */
  CHECK(filterhost_reapply(host, &image) == 0, "reapply ran on a new host");
  CHECK(pixels[0] == 11 && pixels[11] == (unsigned char)(11 * 37 + 11), "reapply touched the pixels");
  filterhost_get_state(host, &blob, &size);
  CHECK(blob == NULL && size == 0, "a new host handed out a state");
  filterhost_free_state(NULL); /* releasing no blob is harmless */
  filterhost_destroy(host);
  filterhost_destroy(NULL);
  return NULL;
}

const char* capi_catalog_texts(const char* folder, const char* moduleFolder) {
  filterhost_host* host = filterhost_create();
  int i, count;
  filterhost_unload_filters(host);
  CHECK(filterhost_filters_loaded(host) == 0, "filters loaded after unload");
  CHECK(filterhost_filter_count(host) == 0, "an unloaded catalog has filters");
  filterhost_load_filters(host, folder);
  CHECK(filterhost_filters_loaded(host) == 1, "filters not loaded after load");
  count = filterhost_filter_count(host);
  CHECK(count == 4, "the sample folder does not give four filters");
  for (i = 0; i < count; ++i) {
    const char* module = filterhost_filter_module_at(host, i);
    CHECK(filterhost_filter_name_at(host, i) != NULL, "an entry without a name text");
    CHECK(module != NULL && strncmp(module, moduleFolder, strlen(moduleFolder)) == 0,
          "a module path outside the scanned folder");
    CHECK(strstr(module, ".8bf") != NULL, "a module path that is no .8bf file");
  }
  i = indexOf(host, "Invert");
  CHECK(i >= 0, "Invert is not listed");
  CHECK(strcmp(filterhost_filter_category_at(host, i), "Sample Filters") == 0, "Invert's category");
  i = indexOf(host, "Colour Balance...");
  CHECK(i >= 0, "Colour Balance... is not listed");
  CHECK(strcmp(filterhost_filter_category_at(host, i), "Sample Adjustments") == 0, "Colour Balance's category");
  CHECK(strstr(filterhost_filter_module_at(host, i), "ColourBalance.8bf") != NULL, "Colour Balance's module");
  filterhost_unload_filters(host);
  CHECK(filterhost_filter_count(host) == 0, "unload left filters in the catalog");
  CHECK(filterhost_filter_name_at(host, 0) == NULL, "a name after unload");
  filterhost_destroy(host);
  return NULL;
}

const char* capi_uncategorised_filter(const char* folder) {
  filterhost_host* host = filterhost_create();
  int plain;
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder);
  plain = indexOf(host, "Plain");
  CHECK(plain >= 0, "the filter without a category is not listed");
  CHECK(filterhost_filter_category_at(host, plain) != NULL && filterhost_filter_category_at(host, plain)[0] == '\0',
        "a filter without catg has a category");
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return NULL;
}

/* Asks for the state on both sides of the first run, since that run creates what can be saved. Two
   runs are traced through the pixels: byte 0 goes from 11 to 244 and back to 11. */
const char* capi_select_by_index_then_reapply(const char* folder) {
  filterhost_host* host = filterhost_create();
  unsigned char pixels[2 * 3 * 3];
  filterhost_image image;
  unsigned char* blob = NULL;
  int size = 0, invert;
  image.byteCount = 18;
  image.rows = 2;
  image.columns = 3;
  image.pixels = pixels;
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder);
  invert = indexOf(host, "Invert");
  CHECK(invert >= 0, "Invert is not listed");
  CHECK(filterhost_select_filter(host, invert) == 1, "selecting Invert was refused");
  CHECK(strcmp(filterhost_filter_name(host), "Invert") == 0, "the selection's name");
  /* Selected, not loaded yet: there is no instance whose state could be saved. */
  filterhost_get_state(host, &blob, &size);
  CHECK(blob == NULL && size == 0, "a state before the filter ever ran");
  fillPattern(pixels, 18);
  CHECK(filterhost_reapply(host, &image) == 1, "reapply after select did not run");
  CHECK(isInverted(pixels, 18), "the pixels are not inverted");
  filterhost_get_state(host, &blob, &size);
  /* A state takes 20 bytes plus its parts of varying length, so a size above 20 shows that
     something such as the name was stored. */
  CHECK(blob != NULL && size > 20, "no state after the run");
  filterhost_free_state(blob);
  /* The instance stays: running it again inverts back. */
  CHECK(filterhost_reapply(host, &image) == 1, "the second reapply did not run");
  CHECK(pixels[0] == 11, "the second run did not invert back");
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return NULL;
}

const char* capi_indices_out_of_range(const char* folder) {
  /* With four filters the valid indices are 0 to 3, so 4 is the first one past the end. The lowest
     int is written as a subtraction because the literal 2147483648 does not fit an int, and the
     minus sign applies only after the literal has its type. */
  static const int outside[] = {-1, -2147483647 - 1, 4, 5, 2147483647};
  filterhost_host* host = filterhost_create();
  unsigned char pixels[3] = {1, 2, 3};
  filterhost_image image;
  size_t i;
  image.byteCount = 3;
  image.rows = 1;
  image.columns = 1;
  image.pixels = pixels;
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder);
  /* The list above treats 4 as outside, which depends on this count, so it is settled before the
     loop. */
  CHECK(filterhost_filter_count(host) == 4, "the sample folder does not give four filters");
  for (i = 0; i < sizeof outside / sizeof outside[0]; ++i) {
    CHECK(filterhost_filter_name_at(host, outside[i]) == NULL, "a name outside the catalog");
    CHECK(filterhost_filter_category_at(host, outside[i]) == NULL, "a category outside the catalog");
    CHECK(filterhost_filter_module_at(host, outside[i]) == NULL, "a module outside the catalog");
    CHECK(filterhost_select_filter(host, outside[i]) == 0, "an index outside the catalog was selected");
    /* No selection was made before the loop, so the name must still be empty and the reapply below
       must find nothing to run. */
    CHECK(strcmp(filterhost_filter_name(host), "") == 0, "a refused selection changed the name");
    CHECK(filterhost_reapply(host, &image) == 0, "a refused selection left something to run");
  }
  CHECK(pixels[0] == 1 && pixels[1] == 2 && pixels[2] == 3, "pixels changed");
  /* A null host is refused everywhere. */
  CHECK(filterhost_filter_count(NULL) == 0, "a count for a null host");
  CHECK(filterhost_filter_name_at(NULL, 0) == NULL, "a name for a null host");
  CHECK(filterhost_select_filter(NULL, 0) == 0, "a selection for a null host");
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return NULL;
}

/* Passes one buffer through three hosts without refilling it: the original inverts it, the clone's
   run brings the pattern back with 11 in byte 0, and the restored host inverts it again, which is
   what isInverted expects at the end. */
const char* capi_clone_and_saved_state(const char* folder) {
  filterhost_host* host = filterhost_create();
  filterhost_host* copy;
  /* This host makes no selection of its own; its filter has to come from the saved state. */
  filterhost_host* restored = filterhost_create();
  unsigned char pixels[6];
  filterhost_image image;
  unsigned char* blob = NULL;
  int size = 0;
  image.byteCount = 6;
  image.rows = 1;
  image.columns = 2;
  image.pixels = pixels;
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder);
  CHECK(filterhost_select_filter(host, indexOf(host, "Invert")) == 1, "select Invert");
  fillPattern(pixels, 6);
  CHECK(filterhost_reapply(host, &image) == 1, "the first run");
  copy = filterhost_clone(host);
  CHECK(copy != NULL && copy != host, "clone gave no new host");
  CHECK(strcmp(filterhost_filter_name(copy), "Invert") == 0, "the clone's name");
  filterhost_destroy(host);
  /* The clone runs the same instance after the original is gone. */
  CHECK(filterhost_reapply(copy, &image) == 1 && pixels[0] == 11, "the clone did not run");
  filterhost_get_state(copy, &blob, &size);
  CHECK(blob != NULL && size > 20, "the clone gave no state");
  /* 0 means success here, unlike the calls that answer 1 when they did their work; refusals are
     negative. */
  CHECK(filterhost_set_state(restored, blob) == 0, "the saved state was not restored");
  /* Released before the restored host is used, so its name and its run cannot lean on the blob's
     memory. */
  filterhost_free_state(blob);
  CHECK(strcmp(filterhost_filter_name(restored), "Invert") == 0, "the restored name");
  CHECK(filterhost_reapply(restored, &image) == 1 && isInverted(pixels, 6), "the restored filter");
  filterhost_destroy(copy);
  filterhost_unload_filters(restored);
  filterhost_destroy(restored);
  return NULL;
}

const char* capi_set_state_refusals(const char* folder) {
  /* 20 + P + M + N bytes: no parameters, an empty module path, the name "Nope". */
  static const unsigned char unknownName[] = {0x1a, 0, 0, 0, 0,   0,   0,   0,   1, 0, 0, 0, 0,
                                              5,    0, 0, 0, 'N', 'o', 'p', 'e', 0, 0, 0, 0, 0};
  /* The name's length runs far past the end of the blob. */
  static const unsigned char longName[] = {0x1a, 0,    0, 0, 0,   0,   0,   0,   1, 0, 0, 0, 0,
                                           0xff, 0xff, 0, 0, 'N', 'o', 'p', 'e', 0, 0, 0, 0, 0};
  filterhost_host* host = filterhost_create();
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder);
  CHECK(filterhost_set_state(host, unknownName) == -2, "a state naming no filter");
  CHECK(strcmp(filterhost_filter_name(host), "") == 0, "a refused state left a name");
  CHECK(filterhost_set_state(host, longName) < 0, "a malformed state was accepted");
  CHECK(filterhost_set_state(host, NULL) < 0, "a null state was accepted");
  CHECK(filterhost_set_state(NULL, unknownName) < 0, "a state for a null host");
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return NULL;
}

/* The dialog is answered while filterhost_select_and_apply is running, so the answering thread
   must be started before this call. expectApplied must match what that thread does: nonzero for
   picking Invert, 0 for cancelling. */
const char* capi_select_and_apply(const char* folder, int expectApplied) {
  /* Someone else (the test's driver thread) answers the dialog: cancels it, or picks Invert. */
  filterhost_host* host = filterhost_create();
  unsigned char pixels[3] = {10, 20, 30};
  filterhost_image image;
  int applied;
  image.byteCount = 3;
  image.rows = 1;
  image.columns = 1;
  image.pixels = pixels;
  filterhost_unload_filters(host);
  filterhost_load_filters(host, folder);
  applied = filterhost_select_and_apply(host, &image, NULL);
  if (expectApplied) {
    CHECK(applied == 1, "the chosen filter did not run");
    CHECK(strcmp(filterhost_filter_name(host), "Invert") == 0, "the chosen name");
    /* 255 - 10, 255 - 20 and 255 - 30. */
    CHECK(pixels[0] == 245 && pixels[1] == 235 && pixels[2] == 225, "not inverted");
  } else {
    CHECK(applied == 0, "a cancelled dialog applied a filter");
    CHECK(pixels[0] == 10 && pixels[1] == 20 && pixels[2] == 30, "a cancelled dialog changed the pixels");
    CHECK(strcmp(filterhost_filter_name(host), "") == 0, "a cancelled dialog left a name");
  }
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return NULL;
}
