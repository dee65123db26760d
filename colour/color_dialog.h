#pragma once

// What the dialog-style colour tools share: the tool record and its empty
// options, the dialog window with its preview toggle and button row, and
// entries that read numbers the way the tools read them.

#include "tools/tools.h"
#include "widgets/button_row.h"

#include <gtk/gtk.h>

struct ImageMap;
struct ToolOptions;

// Raises or lowers the active tool's preserve flag (nothing without one).
void color_tool_preserve (gboolean on);
// The active tool forgets its display and drawable.
void color_tool_release ();
// Aborts the image map, if any, with the preserve flag raised: the
// drawable is as it was and the map is gone.  FALSE when there was none.
gboolean color_tool_abort_map (ImageMap **image_map);
// The tool record of a colour tool: its options ("This tool has no
// options.") made and registered on first use, scroll lock on, preserve
// off, the control handler set.
Tool *color_tool_new (int tool_type, ToolOptions **options, const char *title,
                      ToolCtlFunc control);

// The dialog window: title (translated), window class wmclass and "Vesk",
// "delete_event" to the handler; answers the vertical box of its main area
// (spacing 2, border 2) in *vbox.
GtkWidget *color_dialog_shell (const char *title, const char *wmclass, GCallback delete_event,
                               gpointer data, GtkWidget **vbox);
// "delete_event" of a dialog window: runs on_close as its button would and
// keeps the window.  Each dialog names its instance after its own handler.
template <ButtonRowCallback on_close>
gint color_dialog_delete_event (GtkWidget *, GdkEvent *, gpointer data)
{
  on_close (nullptr, data);
  return TRUE;
}
// "OK" (default) and "Cancel" under the dialog's main area.
void color_dialog_ok_cancel (GtkWidget *shell, ButtonRowCallback ok, ButtonRowCallback cancel,
                             gpointer data);
// The button row of the rows (made with g_new, owned by the window from
// now on).
void color_dialog_button_row (GtkWidget *shell, ButtonRowItem *rows, int n_rows,
                              int default_index);
// A row holding the check button "Preview".
GtkWidget *color_dialog_preview_toggle (GtkWidget *vbox, gboolean active, GCallback toggled,
                                        gpointer data);
// A handler's data as the dialog the function takes.
template <typename Dialog>
Dialog *color_dialog_of (void (*) (Dialog *), gpointer data)
{
  return static_cast<Dialog *> (data);
}
// "toggled" of a dialog's check button "Preview": the dialog's flag follows
// it, and turning it on runs preview (dialog) at once.  Each dialog names
// its instance after its own handler.
template <auto preview>
void color_dialog_preview_toggled (GtkWidget *widget, gpointer data)
{
  auto *dialog = color_dialog_of (preview, data);
  dialog->preview = gtk_toggle_button_get_active (GTK_TOGGLE_BUTTON (widget));
  if (dialog->preview)
    preview (dialog);
}
// A text entry of the size with the text, "changed" to the handler.
GtkWidget *color_dialog_entry (int width, int height, const char *text, GCallback changed,
                               gpointer data);
// A horizontal scale over the adjustment: no digits, value on top, delayed
// updates; width and height 0 keep the natural size.
GtkWidget *color_dialog_scale (GtkAdjustment *adjustment, int width, int height);
// A label aligned right and bottom (xalign 1) or left and bottom (xalign 0).
GtkWidget *color_dialog_label (const char *text, float xalign);

// While it lives, the instance's handlers connected with data do not run:
// a dialog sets its own widgets without hearing them back.
struct ColorHandlersBlocked
{
  gpointer instance, data;
  ColorHandlersBlocked (gpointer instance, gpointer data);
  ~ColorHandlersBlocked ();
  ColorHandlersBlocked (const ColorHandlersBlocked &) = delete;
  ColorHandlersBlocked &operator= (const ColorHandlersBlocked &) = delete;
};

// The entry's text read with atof, bounded to lo..hi and truncated toward
// zero; text that is no number (or not finite) reads as 0 before bounding.
int color_entry_int (GtkWidget *entry, int lo, int hi);
// A value of a dialog follows its scale: takes the adjustment's value
// when the two differ in single precision (as the scale keeps it); TRUE
// then.
gboolean color_value_from_scale (double *value, GtkAdjustment *adjustment);
// A value of a dialog follows its entry: takes color_entry_int of the
// entry when the two differ as whole numbers; TRUE then.
gboolean color_value_from_entry (double *value, GtkWidget *entry, int lo, int hi);
// Sets the text without running the entry's handlers of that data.
void color_entry_set_text (GtkWidget *entry, const char *text, gpointer data);
// The same with the value as a whole number ("%0.0f").
void color_entry_set_value (GtkWidget *entry, double value, gpointer data);
// Sets the adjustment and emits "value_changed".
void color_adjustment_set (GtkAdjustment *adjustment, double value);
// Hides the window when it is shown.
void color_dialog_hide (GtkWidget *shell);
// Shows the window (raising it when it is shown already).
void color_dialog_show (GtkWidget *shell);
// A tool's one dialog, made on first use, else shown; answers it.
template <typename Dialog>
Dialog *color_dialog_present (Dialog *&dialog, Dialog *(*dialog_new) ())
{
  if (!dialog)
    dialog = dialog_new ();
  else
    color_dialog_show (dialog->shell);
  return dialog;
}

// OK: hides the window and commits the image map, running apply (data)
// first when no preview has run; the map is gone and the tool lets go.
void color_dialog_commit (GtkWidget *shell, ImageMap **image_map, gboolean previewed,
                          void (*apply) (gpointer data), gpointer data);
// Cancel: hides the window and aborts the image map, restoring the
// displays; the map is gone and the tool lets go.
void color_dialog_abort (GtkWidget *shell, ImageMap **image_map);
