/* filterhost's version: the one place it is written. The DLL's version resource, the CMake
 * package and both interfaces take it from here; filterhost_version() and
 * getFilterHostVersion() report the version of the DLL actually loaded, which may be newer than
 * the header an application was built with. Plain preprocessor lines, for the resource compiler. */
#ifndef FILTERHOST_FILTERHOST_VERSION_H
#define FILTERHOST_FILTERHOST_VERSION_H

#define FILTERHOST_VERSION_MAJOR 0
#define FILTERHOST_VERSION_MINOR 1
#define FILTERHOST_VERSION_PATCH 0
#define FILTERHOST_VERSION_STRING "0.1.0"
/* One number that compares versions: major x 10000 + minor x 100 + patch. */
#define FILTERHOST_VERSION \
  (FILTERHOST_VERSION_MAJOR * 10000 + FILTERHOST_VERSION_MINOR * 100 + FILTERHOST_VERSION_PATCH)

#endif
