// Loading a plug-in module by its full path, so that helper DLLs in the plug-in's own folder
// are found before those of the application's folder.
#ifndef FILTERHOST_CATALOG_MODULELOADING_H
#define FILTERHOST_CATALOG_MODULELOADING_H

#include <windows.h>

HMODULE loadPluginModule(const char* fullPath);

#endif
