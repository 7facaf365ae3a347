// Loading a plug-in module by its full path, so that helper DLLs in the plug-in's own folder
// are found before those of the application's folder.
#ifndef FILTERHOST_CATALOG_MODULELOADING_H
#define FILTERHOST_CATALOG_MODULELOADING_H

#include <windows.h>

// Both run the module's DllMain, so both run on the plug-in stack inside the guard: a module that
// crashes while it loads gives null (its fault is dropped: the catalog and the instance table
// treat it as a module that does not load), and one that crashes while it is released is gone
// all the same.
HMODULE loadPluginModule(const char* fullPath);
void freePluginModule(HMODULE module) noexcept;

#endif
