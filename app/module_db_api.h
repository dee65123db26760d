#pragma once

// What an extension module sees of the editor's module interface.  Modules
// include this header (and dialogs/color_notebook_api.h for the functions
// they are offered); it declares nothing of the editor itself.
//
// What a module exports (extern "C"), looked up by name:
//   "module_init"      ModuleInitFunc, required; stores the address of the
//                      module's description through its argument; a result
//                      of 1 refuses loading
//   "module_unload"    ModuleUnloadFunc, optional; releases what the module
//                      registered and then, at once or later, calls the
//                      completion callback with the callback data
//   "vesk_main_funcs"  a variable of type const MainFuncEntry *, optional;
//                      set to the editor's function table before
//                      "module_init" runs

#include "dialogs/color_notebook_api.h"

// Owned by the module; the editor only reads it.
struct ModuleDescription
{
  gpointer shutdown_data;      // handed back to "module_unload"
  const char *purpose;
  const char *author;
  const char *version;
  const char *copyright;
  const char *date;
};

using ModuleCompletedCallback = void (*) (gpointer completed_data);
using ModuleInitFunc = int (*) (ModuleDescription **description);
using ModuleUnloadFunc = void (*) (gpointer shutdown_data, ModuleCompletedCallback completed,
                                   gpointer completed_data);
