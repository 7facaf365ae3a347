/* Prints the version of the DLL it runs with, and of the headers it was built with. */
#include <stdio.h>

#include <filterhost/filterhost_c.h>

int main(void) {
  printf("%s %s\n", filterhost_version(), FILTERHOST_VERSION_STRING);
  return 0;
}
