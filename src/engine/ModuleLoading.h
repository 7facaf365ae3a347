// Loading a plug-in module by its full path, with the DLLs it imports from its own folder, the
// application's and the system's, and never from the current folder.
#ifndef FILTERHOST_ENGINE_MODULELOADING_H
#define FILTERHOST_ENGINE_MODULELOADING_H

#include "support/portable/UniqueHandle.h"

// The platform's module handle (HMODULE) as its header declares it, so that what holds a module
// need not see the whole platform header.
struct HINSTANCE__;
using ModuleHandle = HINSTANCE__*;

// Both run the module's DllMain, so both run on the plug-in stack inside the guard: a module that
// crashes while it loads gives null (its fault is dropped: the catalog and the instance table
// treat it as a module that does not load), and one that crashes while it is released is gone
// all the same.
void freePluginModule(ModuleHandle module) noexcept;

struct PluginModuleTraits {
  using Value = ModuleHandle;
  static Value none() noexcept { return nullptr; }
  static void close(Value module) noexcept { freePluginModule(module); }
};
// A loaded plug-in module; releasing it runs the module's DllMain once more, guarded. A module
// whose code faulted is released from its owner (release()) and left loaded on purpose.
using PluginModule = support::UniqueHandle<PluginModuleTraits>;

PluginModule loadPluginModule(const char* fullPath);

// Makes the process's default DLL search the application's folder and the system's alone (no
// current folder, no PATH); done before the first plug-in loads, for what plug-ins load later.
void searchKnownPlacesOnly() noexcept;

// How many times a module's DllMain has crashed in this process, while it loaded or was released:
// a worker process that saw one is ended after its answer, as after a fault in a run.
unsigned moduleCodeFaults() noexcept;

#endif
