/* Lists the filters of a folder, then inverts a small picture with the "Invert" filter, once in
 * this process and once in a worker process.
 *   example-c PLUGIN_FOLDER */
#include <stdio.h>
#include <string.h>

#include <filterhost/filterhost_c.h>

static int findFilter(filterhost_host* host, const char* name) {
  int i;
  for (i = 0; i < filterhost_filter_count(host); ++i)
    if (strcmp(filterhost_filter_name_at(host, i), name) == 0) return i;
  return -1;
}

/* Inverts a 3 x 2 RGB picture with filter index; 0 on success. */
static int invertPicture(filterhost_host* host, int index, const char* where) {
  unsigned char pixels[2 * 3 * 3];
  filterhost_image image;
  int i;
  for (i = 0; i < (int)sizeof pixels; ++i) pixels[i] = (unsigned char)(i * 13);
  image.byteCount = (int)sizeof pixels;
  image.rows = 2;
  image.columns = 3;
  image.pixels = pixels;
  filterhost_select_filter(host, index);
  if (!filterhost_reapply(host, &image)) {
    printf("%s: the run failed: %s\n", where, filterhost_last_error(host));
    return 1;
  }
  for (i = 0; i < (int)sizeof pixels; ++i) {
    if (pixels[i] != (unsigned char)(255 - i * 13)) {
      printf("%s: byte %d is not inverted\n", where, i);
      return 1;
    }
  }
  printf("%s: inverted\n", where);
  return 0;
}

int main(int argc, char** argv) {
  filterhost_host* host;
  filterhost_host* isolated;
  filterhost_load_counts counts;
  int i, invert, failed;
  if (argc != 2) {
    printf("usage: example-c PLUGIN_FOLDER\n");
    return 2;
  }
  printf("filterhost %s\n", filterhost_version());
  host = filterhost_create();
  if (!filterhost_load_filters_counted(host, argv[1], NULL, &counts)) {
    printf("cannot load the filters: %s\n", filterhost_last_error(host));
    filterhost_destroy(host);
    return 1;
  }
  printf("%d filters, %d files refused\n", counts.filters, counts.refused);
  for (i = 0; i < filterhost_filter_count(host); ++i)
    printf("%d: %s | %s | %d-bit\n", i, filterhost_filter_name_at(host, i), filterhost_filter_category_at(host, i),
           filterhost_filter_address_bits_at(host, i));
  invert = findFilter(host, "Invert");
  if (invert < 0) {
    printf("no filter named Invert\n");
    filterhost_destroy(host);
    return 1;
  }
  failed = invertPicture(host, invert, "in process");
  /* Out of process: the run goes to filterhost-worker.exe, beside filterhost.dll. */
  isolated = filterhost_create();
  filterhost_set_isolation(isolated, FILTERHOST_ISOLATION_OUT_OF_PROCESS);
  failed |= invertPicture(isolated, invert, "in a worker process");
  filterhost_destroy(isolated);
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return failed;
}
