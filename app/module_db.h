#pragma once

// Extension modules: shared libraries on the "module-path" whose base name
// ends in ".dll" (any case), opened into the editor's process at start-up
// unless the user switched their autoload off ("module-load-inhibit", kept
// in the personal file "modulerc").  One record per module file lives in
// module_set, newest first; the module browser shows and drives them.
//
// What a module exports is described in app/module_db_api.h.

#include "app/module_db_api.h"
#include "dialogs/color_notebook.h"
#include "model/veskset.h"

#include <gmodule.h>
#include <gtk/gtk.h>

enum ModuleState
{
  ST_MODULE_ERROR = 0,       // failed to open, no "module_init", or never loaded
  ST_LOADED_OK = 1,
  ST_LOAD_FAILED = 2,        // "module_init" refused
  ST_UNLOAD_REQUESTED = 3,   // "module_unload" called, completion not yet reported
  ST_UNLOADED_OK = 4         // unloaded, or skipped at start-up
};

// A module file the scan found.  Signal "modified" (no arguments): the
// record changed in a way a browser must show.
struct module_info
{
  GtkObject object;
  char *path;                        // as the path scan produced it
  int state;                         // ModuleState
  gboolean file_present;             // at the last check
  gboolean inhibited;                // not loaded at start-up
  int refs;                          // uses keeping the library open
  ModuleDescription *description;    // while loaded
  GModule *module;                   // open exactly while refs > 0
  char *error_text;                  // last load error
  ModuleInitFunc init_func;
  ModuleUnloadFunc unload;           // NULL: the module can never be unloaded
};

struct module_infoClass
{
  GtkObjectClass parent_class;
};

#define MODULE_INFO_TYPE (module_info_get_type ())
#define MODULE_INFO(obj) (G_TYPE_CHECK_INSTANCE_CAST ((obj), MODULE_INFO_TYPE, module_info))
#define IS_MODULE_INFO(obj) (G_TYPE_CHECK_INSTANCE_TYPE ((obj), MODULE_INFO_TYPE))

GType module_info_get_type ();

// Every known module, newest first; made by module_db_init.  Membership
// holds the record's one reference.
extern VeskSet *module_set;
// The user changed an autoload choice: "modulerc" is rewritten at exit.
extern gboolean modulerc_changed;

// Start-up: reads "modulerc", creates module_set and loads the modules on
// the module path.
void module_db_init ();
// Exit: rewrites "modulerc" when a choice changed, and asks every loaded
// module to unload (without waiting for completion).
void module_db_free ();

// Callback of the folder scan: records, and unless inhibited loads, one file.
void module_initialize (const char *filename);
// Re-checks the files: gone and closed records are removed, new files added.
void module_db_refresh ();

// Opens and initialises one module; verbose reports failures as messages.
void mod_load (module_info *mod, gboolean verbose);
// Asks one loaded module to unload.
void mod_unload (module_info *mod, gboolean verbose);
// The completion callback handed to "module_unload"; data is the record.
void mod_unload_completed_callback (gpointer data);

void vesk_module_ref (module_info *mod);
// Closes the library when the last use goes.
void vesk_module_unref (module_info *mod);

void module_info_emit_modified (module_info *mod);
// The member whose path equals path exactly, or NULL.
module_info *module_lookup_path (const char *path);
// A new record holding one reference, for module_set.
module_info *module_info_create (const char *path);
void module_info_release (module_info *mod);

// The base name is longer than ".dll" and ends in it, in any case.
gboolean module_name_is_valid (const char *filename);
// The first occurrence of path in the ";"-separated list is a whole element.
gboolean inhibit_list_contains (const char *path, const char *list);
// Rewrites "modulerc" when modulerc_changed is set; clears it on success.
void modulerc_save ();

// "ST_MODULE_ERROR" and so on (never translated).
const char *module_state_name (int state);
