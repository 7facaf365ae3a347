/* Scans the folder named on the command line and prints each filter's name and category. */
#include <stdio.h>

#include <filterhost/filterhost_c.h>

int main(int argc, char** argv) {
  filterhost_host* host = filterhost_create();
  int i, count;
  if (argc < 2 || host == NULL) return 2;
  filterhost_load_filters(host, argv[1]);
  count = filterhost_filter_count(host);
  for (i = 0; i < count; ++i)
    printf("%s|%s\n", filterhost_filter_name_at(host, i), filterhost_filter_category_at(host, i));
  filterhost_unload_filters(host);
  filterhost_destroy(host);
  return count > 0 ? 0 : 1;
}
