// The procedures that open, set and close brush popups for a plug-in.

#include "procedure_defs/brush_ui_cmds.h"

#include "dialogs/brush_select.h"
#include "procedure_defs/cmd_cells.h"
#include "procedures/plug_in.h"
#include "resources/brushes.h"
#include "resources/veskbrushlist.h"

#include <gtk/gtk.h>

namespace {

// Lets a plug-in open a brush popup, change what it shows and close it again, each through a
// registered procedure. The popups are tied together by brush_active_dialogs: opening adds a popup
// with its callback name, and the other two calls find it again by that name. Each invoker reads
// its arguments by position, checks them before touching a dialog, and answers through pdb_return
// with its own record and a success flag. The records are empty until init_records fills them, so
// registration fills them first and then hands them to the procedure database.
constexpr guint32 num_paint_modes = 16;

ProcRecord brushes_popup_proc;
ProcRecord brushes_close_popup_proc;
ProcRecord brushes_set_popup_proc;

// Searches from the front and stops at the first match. New popups are appended, so when two share
// a callback the one opened earlier is found, and the later one is reached only after that one has
// left the list.
BrushSelect *brush_popup_find (const char *callback_name)
{
  for (BrushSelect *bsp : brush_active_dialogs)
    if (bsp->callback_name == callback_name)
      return bsp;
  return nullptr;
}

Argument *brushes_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  const char *title = pdb_arg_string (args, 1);
  const char *initial = pdb_arg_string (args, 2);
  double opacity = pdb_arg_float (args, 3);
  gint32 spacing = pdb_arg_int (args, 4);
  gint32 mode = pdb_arg_int (args, 5);
  // Everything is checked before a dialog is made, so a refused call leaves no popup behind. The
  // valid modes are 0 to 15; 16 is already refused.
  bool success = title && cell_enum_ok (mode, num_paint_modes) && popup_callback_ok (callback);
  if (success)
    {
      // Set up before the popup joins the list, and only for a call that passed the checks.
      plug_in_add_close_notify (brush_select_dialogs_check);
      // Without an initial brush name the caller's opacity, spacing and mode are not used: the
      // popup starts with zeros for all three.
      BrushSelect *bsp = (initial && *initial)
                           ? brush_select_new (title, initial, opacity, spacing, mode)
                           : brush_select_new (title, nullptr, 0.0, 0, 0);
      // The callback name is the key for later set and close calls, so it must be stored on every
      // popup put in the list.
      bsp->callback_name = callback;
      brush_active_dialogs.push_back (bsp);
    }
  return pdb_return (&brushes_popup_proc, success);
}

Argument *brushes_close_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  // A callback that fails the check is never looked up; it ends as a failed call, just like a
  // callback with no popup.
  BrushSelect *bsp = popup_callback_ok (callback) ? brush_popup_find (callback) : nullptr;
  if (bsp)
    {
      // Off the list first, so that a later lookup by this callback cannot return a popup that is
      // being taken down.
      std::erase (brush_active_dialogs, bsp);
      if (gtk_widget_get_visible (bsp->shell))
        gtk_widget_hide (bsp->shell);
      // The main dialog is only hidden and keeps its widget and its BrushSelect; any other popup
      // is destroyed and freed, and bsp must not be used after that.
      if (!bsp->main_dialog)
        {
          gtk_widget_destroy (bsp->shell);
          brush_select_free (bsp);
        }
    }
  return pdb_return (&brushes_close_popup_proc, bsp != nullptr);
}

Argument *brushes_set_popup_invoker (Argument *args)
{
  const char *callback = pdb_arg_string (args, 0);
  const char *name = pdb_arg_string (args, 1);
  double opacity = pdb_arg_float (args, 2);
  gint32 spacing = pdb_arg_int (args, 3);
  gint32 mode = pdb_arg_int (args, 4);
  BrushSelect *bsp = nullptr;
  VeskBrush *brush = nullptr;
  if (name && cell_enum_ok (mode, num_paint_modes) && popup_callback_ok (callback))
    {
      bsp = brush_popup_find (callback);
      brush = vesk_brush_list_get_brush (brush_list, name);
    }
  // Both the popup and the brush must be found before anything changes, so an unknown brush name
  // leaves the popup as it was.
  bool success = bsp && brush;
  if (success)
    {
      if (bsp->brush != brush)
        {
          // The popup owns a reference to its brush. The new one is taken before the old one is
          // dropped, and bsp->brush may be null beforehand. When the brush is the same, the
          // reference already held is kept.
          g_object_ref (brush);
          if (bsp->brush)
            g_object_unref (bsp->brush);
          bsp->brush = brush;
        }
      brush_select_select (bsp, brush);
      // Written after brush_select_select, so the caller's values win over whatever that call puts
      // in these fields, and before the sliders move, so their handlers already find the new
      // values.
      bsp->spacing_value = spacing;
      bsp->paint_mode = mode;
      bsp->opacity_value = opacity;
      // Each slider tells its handler even when the value stays the same.
      gtk_adjustment_set_value (bsp->spacing_data, spacing);
      gtk_adjustment_value_changed (bsp->spacing_data);
      // The slider runs in percent while opacity_value holds a fraction: 0.5 puts the slider at
      // 50.
      gtk_adjustment_set_value (bsp->opacity_data, 100.0 * opacity);
      gtk_adjustment_value_changed (bsp->opacity_data);
      // GTK takes an item index here, so the menu's items must stand in the order of the mode
      // numbers.
      gtk_option_menu_set_history (GTK_OPTION_MENU (bsp->option_menu), mode);
    }
  return pdb_return (&brushes_set_popup_proc, success);
}

// Rows stand in the order in which the invoker reads them, index 0 to 5; moving a row means
// changing the index there too.
ProcArg popup_args[] = {
  { PDB_STRING, "brush_callback", "Temporary procedure of the plug-in that receives each choice" },
  { PDB_STRING, "popup_title", "Title of the popup window" },
  { PDB_STRING, "initial_brush", "Brush shown first (NULL or empty: none)" },
  { PDB_FLOAT, "opacity", "Opacity shown in the popup" },
  { PDB_INT32, "spacing", "Spacing shown in the popup (below 0: the brush's own)" },
  { PDB_INT32, "paint_mode", "Paint mode shown in the popup: NORMAL_MODE (0) to DIVIDE_MODE (15)" },
};

ProcArg close_args[] = {
  { PDB_STRING, "brush_callback", "The callback the popup was opened with" },
};

ProcArg set_args[] = {
  { PDB_STRING, "brush_callback", "The callback the popup was opened with" },
  { PDB_STRING, "brush_name", "The brush to show" },
  { PDB_FLOAT, "opacity", "Opacity shown in the popup" },
  { PDB_INT32, "spacing", "Spacing shown in the popup (below 0: the brush's own)" },
  { PDB_INT32, "paint_mode", "Paint mode shown in the popup: NORMAL_MODE (0) to DIVIDE_MODE (15)" },
};

// The counts passed here (6, 1 and 5) must equal the rows of the tables beside them, since a bare
// array pointer carries no length.
void init_records ()
{
  brushes_popup_proc = cmd_record ("vesk_brushes_popup", "Opens a brush selection popup",
    "Opens a brush selection dialog that reports each choice to the callback, a temporary "
    "procedure of the calling plug-in.", 6, popup_args, 0, nullptr, brushes_popup_invoker);
  brushes_close_popup_proc = cmd_record ("vesk_brushes_close_popup", "Closes a brush popup",
    "Closes the first brush popup opened with that callback.", 1, close_args, 0, nullptr,
    brushes_close_popup_invoker);
  brushes_set_popup_proc = cmd_record ("vesk_brushes_set_popup", "Sets the brush of a brush popup",
    "Shows the named brush, opacity, spacing and paint mode in the first brush popup opened "
    "with that callback.", 5, set_args, 0, nullptr, brushes_set_popup_invoker);
}

} // namespace

// init_records must come first: until it has run, the records hold neither names nor invokers.
void register_brush_ui_procedures ()
{
  init_records ();
  procedural_db_register (&brushes_popup_proc);
  procedural_db_register (&brushes_close_popup_proc);
  procedural_db_register (&brushes_set_popup_proc);
}
