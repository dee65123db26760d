#pragma once

// A small window of labelled fields, one a row, through which tools and
// dialogs show live numbers and let the user edit some of them.  Each field
// is bound to a variable of its owner: the owner changes the variable and
// calls info_dialog_update, which copies it into the widget without calling
// the owner's callback; edits by the user reach the owner through that
// callback.  The owner's variables must outlive the dialog.  All info
// dialogs share one remembered window place.

#include "widgets/vesksizeentry.h"

#include <gtk/gtk.h>

enum InfoFieldKind
{
  FIELD_LABEL = 0,
  FIELD_ENTRY = 1,
  FIELD_SCALE = 2,
  FIELD_SPIN = 3,
  FIELD_SIZE = 4
};

struct InfoDialogField
{
  InfoFieldKind field_type;
  GObject *obj;           // whose handlers an update blocks: entry, adjustment, size entry, label
  gpointer value_ptr;     // the owner's variable, or none (never updated)
  GCallback callback;
  gpointer client_data;   // passed to the callback; the key by which updates block it
};

struct InfoDialog
{
  GtkWidget *shell;
  GtkWidget *vbox;
  GtkWidget *info_table;
  GtkWidget *info_notebook;   // only for info_dialog_notebook_new
  GSList *field_list;         // InfoDialogField records, newest first
  gint nfields;               // also the next free table row
  gpointer user_data;         // the owner's; the dialog never touches it
};

// Callbacks of entry and size-entry fields, and of scale and spin fields.
using InfoWidgetCallback = void (*) (GtkWidget *widget, gpointer data);
using InfoAdjustmentCallback = void (*) (GtkAdjustment *adjustment, gpointer data);

// The window is built but not shown.
InfoDialog *info_dialog_new (const gchar *title);
// The same with the fields on a notebook page "General".
InfoDialog *info_dialog_notebook_new (const gchar *title);
void info_dialog_free (InfoDialog *idialog);

// The window shows when hidden (a visible one is not raised), and hides.
void info_dialog_popup (InfoDialog *idialog);
void info_dialog_popdown (InfoDialog *idialog);
// Copies every bound variable into its widget.
void info_dialog_update (InfoDialog *idialog);

// Text fields bind a character buffer of the owner.
GtkWidget *info_dialog_add_label (InfoDialog *idialog, const gchar *title, gchar *text_ptr);
GtkWidget *info_dialog_add_entry (InfoDialog *idialog, const gchar *title, gchar *text_ptr,
                                  InfoWidgetCallback callback, gpointer data);
// Digits below 0 hide the value; at most 6 are shown.
GtkWidget *info_dialog_add_scale (InfoDialog *idialog, const gchar *title, gdouble *value_ptr,
                                  gfloat lower, gfloat upper, gfloat step_increment,
                                  gfloat page_increment, gfloat page_size, gint digits,
                                  InfoAdjustmentCallback callback, gpointer data);
// Digits are clamped to 0..6.
GtkWidget *info_dialog_add_spinbutton (InfoDialog *idialog, const gchar *title,
                                       gdouble *value_ptr, gfloat lower, gfloat upper,
                                       gfloat step_increment, gfloat page_increment,
                                       gfloat page_size, gfloat climb_rate, gint digits,
                                       InfoAdjustmentCallback callback, gpointer data);
// Binds an array of one reference value per field.
GtkWidget *info_dialog_add_sizeentry (InfoDialog *idialog, const gchar *title,
                                      gdouble *value_ptr, gint nfields, gint unit,
                                      const gchar *unit_format, gboolean menu_show_pixels,
                                      gboolean menu_show_percent, gboolean show_refval,
                                      SizeEntryRefvalMode refval_mode,
                                      InfoWidgetCallback callback, gpointer data);
