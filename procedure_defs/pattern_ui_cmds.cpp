// The procedures that open, set and close pattern popups for a plug-in.

#include "procedure_defs/pattern_ui_cmds.h"

#include "dialogs/pattern_select.h"
#include "procedure_defs/cmd_cells.h"
#include "procedures/plug_in.h"
#include "resources/patterns.h"

#include <gtk/gtk.h>

#include <cstring>

namespace {

// Lets a plug-in open a pattern popup, change the pattern it shows and close it. The callback name
// is the handle that links the three calls: opening stores it in the new PatternSelect and appends
// that to pattern_plugin_dialogs, and the other two search this list for it. Closing takes the
// entry out again before the dialog is freed.
ProcRecord patterns_popup_proc;
ProcRecord patterns_close_popup_proc;
ProcRecord patterns_set_popup_proc;

// Dialogs without a callback name are skipped. Nothing stops two popups from sharing a callback;
// the one nearer the front of the list is found, so a second close call reaches the next one.
PatternSelect *pattern_popup_find (const char *callback_name)
{
  for (PatternSelect *psp : pattern_plugin_dialogs)
    if (psp->callback_name && std::strcmp (psp->callback_name, callback_name) == 0)
      return psp;
  return nullptr;
}

Argument *patterns_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  const char *title = pdb_arg_string (args, 1);
  const char *initial = pdb_arg_string (args, 2);
  bool success = title && popup_callback_ok (callback);
  if (success)
    {
      // Hooks the dialogs' check to the closing of a plug-in before the popup exists, and only for
      // a request that passed the tests.
      plug_in_add_close_notify (pattern_select_dialogs_check);
      // An empty initial name is turned into null, so both mean that no pattern is preselected.
      PatternSelect *psp = pattern_select_new (title, initial && *initial ? initial : nullptr);
      // The dialog outlives this call, so it keeps its own copy of the name. It is set before the
      // dialog joins the list, which makes it findable from the start.
      psp->callback_name = g_strdup (callback);
      pattern_plugin_dialogs.push_back (psp);
    }
  return pdb_return (&patterns_popup_proc, success);
}

Argument *patterns_close_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  PatternSelect *psp = popup_callback_ok (callback) ? pattern_popup_find (callback) : nullptr;
  if (psp)
    {
      // Leaves the list first, so that no later search can meet a freed dialog.
      std::erase (pattern_plugin_dialogs, psp);
      // Saved now because psp may be freed below, while the window is still needed after that.
      GtkWidget *shell = psp->shell;
      if (shell && gtk_widget_get_visible (shell))
        gtk_widget_hide (shell);
      // The main dialog is only hidden, so it can be shown again; any other popup is freed
      // together with its window.
      if (psp != pattern_main_dialog)
        {
          pattern_select_free (psp);
          if (shell)
            gtk_widget_destroy (shell);
        }
    }
  return pdb_return (&patterns_close_popup_proc, psp != nullptr);
}

Argument *patterns_set_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  const char *name = pdb_arg_string (args, 1);
  PatternSelect *psp = nullptr;
  VPattern *pattern = nullptr;
  if (name && popup_callback_ok (callback))
    {
      psp = pattern_popup_find (callback);
      pattern = pattern_list_get_pattern (loaded_patterns, name);
    }
  // Both lookups must succeed before anything changes, so an unknown pattern leaves the popup
  // showing what it had.
  bool success = psp && pattern;
  if (success)
    {
      psp->pattern = pattern;
      pattern_select_select (psp, pattern->index);
    }
  return pdb_return (&patterns_set_popup_proc, success);
}

ProcArg popup_args[] = {
  { PDB_STRING, "pattern_callback", "Temporary procedure of the plug-in that receives each choice" },
  { PDB_STRING, "popup_title", "Title of the popup window" },
  { PDB_STRING, "initial_pattern", "Pattern shown first (NULL or empty: none)" },
};

ProcArg close_args[] = {
  { PDB_STRING, "pattern_callback", "The callback the popup was opened with" },
};

ProcArg set_args[] = {
  { PDB_STRING, "pattern_callback", "The callback the popup was opened with" },
  { PDB_STRING, "pattern_name", "The pattern to show" },
};

// The numbers 3, 1 and 2 are the lengths of the argument tables; none of these procedures returns
// a value.
void init_records ()
{
  patterns_popup_proc = cmd_record ("vesk_patterns_popup", "Opens a pattern selection popup",
    "Opens a pattern selection dialog that reports each choice to the callback, a temporary "
    "procedure of the calling plug-in.", 3, popup_args, 0, nullptr, patterns_popup_invoker);
  patterns_close_popup_proc = cmd_record ("vesk_patterns_close_popup", "Closes a pattern popup",
    "Closes the first pattern popup opened with that callback.", 1, close_args, 0, nullptr,
    patterns_close_popup_invoker);
  patterns_set_popup_proc = cmd_record ("vesk_patterns_set_popup",
    "Sets the pattern of a pattern popup",
    "Shows the named pattern in the first pattern popup opened with that callback.", 2,
    set_args, 0, nullptr, patterns_set_popup_invoker);
}

} // namespace

void register_pattern_ui_procedures ()
{
  init_records ();
  procedural_db_register (&patterns_popup_proc);
  procedural_db_register (&patterns_close_popup_proc);
  procedural_db_register (&patterns_set_popup_proc);
}
