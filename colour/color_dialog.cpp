// Shared pieces of the dialog-style colour tools.

#include "colour/color_dialog.h"

#include "colour/image_map.h"
#include "platform/intl.h"
#include "display/vdisplay.h"
#include "tools/tool_options.h"
#include "widgets/button_row.h"

#include <cmath>
#include <cstdlib>

// Supplies the common parts of the dialog-style colour tools: creating the tool, building widgets,
// moving values between sliders, entries and doubles, and ending a dialog. The value readers
// report whether the number changed, which lets a handler ignore the echo of its own refresh.
// Commit and abort both hide the shell, raise the active tool's preserve flag around the work on
// the image map, clear the caller's map pointer and release the tool's display and drawable.
void color_tool_preserve (gboolean on)
{
  if (active_tool)
    active_tool->preserve = on;
}

void color_tool_release ()
{
  if (active_tool)
    {
      active_tool->display = nullptr;
      active_tool->drawable = nullptr;
    }
}

// The result tells color_dialog_abort whether there was a map, and so whether the displays need
// flushing. Clearing the caller's pointer makes a repeated call harmless.
gboolean color_tool_abort_map (ImageMap **image_map)
{
  if (!*image_map)
    return FALSE;
  color_tool_preserve (TRUE);
  image_map_abort (*image_map);
  color_tool_preserve (FALSE);
  *image_map = nullptr;
  return TRUE;
}

Tool *color_tool_new (int tool_type, ToolOptions **options, const char *title,
                      ToolCtlFunc control)
{
  // The caller keeps this pointer between calls, so options are created and registered once and
  // title is unused afterwards.
  if (!*options)
    {
      *options = tool_options_new (title);
      tools_register (tool_type, *options);
    }
  Tool *tool = tools_new_tool (tool_type);
  tool->scroll_lock = TRUE;
  tool->preserve = FALSE;
  tool->control_func = control;
  return tool;
}

GtkWidget *color_dialog_shell (const char *title, const char *wmclass, GCallback delete_event,
                               gpointer data, GtkWidget **vbox)
{
  GtkWidget *shell = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (shell), wmclass, "Vesk");
  gtk_window_set_title (GTK_WINDOW (shell), title);
  g_signal_connect (shell, "delete_event", delete_event, data);
  *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (*vbox), 2);
  gtk_box_pack_start (GTK_BOX (GTK_DIALOG (shell)->vbox), *vbox, TRUE, TRUE, 0);
  gtk_widget_show (*vbox);
  return shell;
}

void color_dialog_ok_cancel (GtkWidget *shell, ButtonRowCallback ok, ButtonRowCallback cancel,
                             gpointer data)
{
  // make_button_row keeps pointers into the rows: each dialog needs its own.
  ButtonRowItem *rows = g_new0 (ButtonRowItem, 2);
  rows[0] = { N_("OK"), ok, data, nullptr };
  rows[1] = { N_("Cancel"), cancel, data, nullptr };
  color_dialog_button_row (shell, rows, 2, 0);
}

void color_dialog_button_row (GtkWidget *shell, ButtonRowItem *rows, int n_rows,
                              int default_index)
{
  // Ties the rows to the shell, which frees them with g_free when it goes away. They must
  // therefore come from GLib's allocator, and a second call on the same shell would free the first
  // set.
  g_object_set_data_full (G_OBJECT (shell), "color-dialog-buttons", rows, g_free);
  make_button_row (shell, rows, n_rows, default_index);
}

GtkWidget *color_dialog_preview_toggle (GtkWidget *vbox, gboolean active, GCallback toggled,
                                        gpointer data)
{
  GtkWidget *hbox = gtk_hbox_new (TRUE, 2);
  gtk_box_pack_start (GTK_BOX (vbox), hbox, FALSE, FALSE, 0);
  GtkWidget *toggle = gtk_check_button_new_with_label (_("Preview"));
  gtk_toggle_button_set_active (GTK_TOGGLE_BUTTON (toggle), active);
  gtk_box_pack_start (GTK_BOX (hbox), toggle, TRUE, FALSE, 0);
  g_signal_connect (toggle, "toggled", toggled, data);
  gtk_widget_show (toggle);
  gtk_widget_show (hbox);
  return toggle;
}

GtkWidget *color_dialog_entry (int width, int height, const char *text, GCallback changed,
                               gpointer data)
{
  GtkWidget *entry = gtk_entry_new ();
  gtk_widget_set_size_request (entry, width, height);
  // Set before the handler is connected, so the starting text does not count as an edit.
  gtk_entry_set_text (GTK_ENTRY (entry), text);
  g_signal_connect (entry, "changed", changed, data);
  gtk_widget_show (entry);
  return entry;
}

GtkWidget *color_dialog_scale (GtkAdjustment *adjustment, int width, int height)
{
  GtkWidget *scale = gtk_hscale_new (adjustment);
  if (width > 0)
    gtk_widget_set_size_request (scale, width, height);
  gtk_scale_set_digits (GTK_SCALE (scale), 0);
  gtk_scale_set_value_pos (GTK_SCALE (scale), GTK_POS_TOP);
  // Delays the value until the slider rests briefly, so a drag does not rerun the preview at each
  // step.
  gtk_range_set_update_policy (GTK_RANGE (scale), GTK_UPDATE_DELAYED);
  gtk_widget_show (scale);
  return scale;
}

GtkWidget *color_dialog_label (const char *text, float xalign)
{
  GtkWidget *label = gtk_label_new (text);
  gtk_misc_set_alignment (GTK_MISC (label), xalign, 1.0);
  gtk_widget_show (label);
  return label;
}

// Blocks the handlers connected with this data pointer for as long as the object lives; those with
// other data still run.
ColorHandlersBlocked::ColorHandlersBlocked (gpointer instance_, gpointer data_)
  : instance (instance_), data (data_)
{
  g_signal_handlers_block_matched (instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
}

ColorHandlersBlocked::~ColorHandlersBlocked ()
{
  g_signal_handlers_unblock_matched (instance, G_SIGNAL_MATCH_DATA, 0, 0, nullptr, nullptr, data);
}

int color_entry_int (GtkWidget *entry, int lo, int hi)
{
  double value = std::atof (gtk_entry_get_text (GTK_ENTRY (entry)));
  // Input such as "nan" or "inf" becomes 0. A NaN would pass both limit tests and has no defined
  // conversion to int.
  if (!std::isfinite (value))
    value = 0.0;
  if (value < lo)
    value = lo;
  if (value > hi)
    value = hi;
  return int (value);
}

gboolean color_value_from_scale (double *value, GtkAdjustment *adjustment)
{
  const double now = gtk_adjustment_get_value (adjustment);
  // Compared as floats because color_adjustment_set narrows the value to float; compared as
  // doubles, 0.1 would differ from its own echo.
  if (float (*value) == float (now))
    return FALSE;
  *value = now;
  return TRUE;
}

gboolean color_value_from_entry (double *value, GtkWidget *entry, int lo, int hi)
{
  const int typed = color_entry_int (entry, lo, hi);
  // Compares whole parts, so typing 12 over a stored 12.4 reports no change and keeps 12.4.
  if (typed == int (*value))
    return FALSE;
  *value = typed;
  return TRUE;
}

void color_entry_set_text (GtkWidget *entry, const char *text, gpointer data)
{
  ColorHandlersBlocked quiet (entry, data);
  gtk_entry_set_text (GTK_ENTRY (entry), text);
}

void color_entry_set_value (GtkWidget *entry, double value, gpointer data)
{
  char text[12];
  // Rounds for display: 12.6 shows as 13. Were the entry's handler not blocked, it would read 13
  // back and replace the 12.6.
  g_snprintf (text, sizeof text, "%0.0f", value);
  color_entry_set_text (entry, text, data);
}

void color_adjustment_set (GtkAdjustment *adjustment, double value)
{
  gtk_adjustment_set_value (adjustment, float (value));
  // Setting an equal value sends no signal by itself, so this makes sure the handlers run. They
  // must tolerate being called without a change.
  g_signal_emit_by_name (adjustment, "value_changed");
}

void color_dialog_hide (GtkWidget *shell)
{
  if (shell && gtk_widget_get_visible (shell))
    gtk_widget_hide (shell);
}

void color_dialog_show (GtkWidget *shell)
{
  if (!gtk_widget_get_visible (shell))
    gtk_widget_show (shell);
  else
    gdk_window_raise (shell->window);
}

void color_dialog_commit (GtkWidget *shell, ImageMap **image_map, gboolean previewed,
                          void (*apply) (gpointer data), gpointer data)
{
  color_dialog_hide (shell);
  color_tool_preserve (TRUE);
  // previewed means the map already carries the current settings; otherwise they are applied now,
  // before the commit.
  if (!previewed && *image_map)
    apply (data);
  if (*image_map)
    image_map_commit (*image_map);
  color_tool_preserve (FALSE);
  *image_map = nullptr;
  color_tool_release ();
}

void color_dialog_abort (GtkWidget *shell, ImageMap **image_map)
{
  color_dialog_hide (shell);
  if (color_tool_abort_map (image_map))
    vdisplays_flush ();
  color_tool_release ();
}
