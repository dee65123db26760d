// The file selection windows of opening and saving: making, showing,
// hiding and reporting.

#include "app/file_dialog.h"

#include "app/app_procs.h"
#include "config/errors.h"
#include "app/menus.h"
#include "app/message_box.h"
#include "platform/intl.h"
#include "display/vdisplay.h"

#include <cstring>

// Before the menus are built these items do not exist, and that is no
// fault worth a warning.
static void file_dialog_menu_set_sensitive (const char *path, gboolean sensitive)
{
  if (menus_find_item (path))
    menus_set_sensitive (path, sensitive);
}

// Opening and saving get separate flags because file_dialog_hide brings them back under different
// conditions: opening needs no display, saving does.
static void file_dialog_menus_set_sensitive (gboolean open_sensitive, gboolean save_sensitive)
{
  file_dialog_menu_set_sensitive ("<Toolbox>/File/Open", open_sensitive);
  file_dialog_menu_set_sensitive ("<Image>/File/Open", open_sensitive);
  file_dialog_menu_set_sensitive ("<Image>/File/Save", save_sensitive);
  file_dialog_menu_set_sensitive ("<Image>/File/Save as", save_sensitive);
}

// The window is the widget of its own "delete_event", so no data is needed. The TRUE passed on
// from file_dialog_hide stops GTK from destroying the window, which would force the caller to
// build it again.
static gboolean file_dialog_delete_callback (GtkWidget *widget, GdkEvent *, gpointer)
{
  return file_dialog_hide (widget);
}

static void file_dialog_cancel_callback (GtkWidget *, gpointer dialog)
{
  file_dialog_hide (GTK_WIDGET (dialog));
}

GtkWidget *file_dialog_new (const char *title, const char *wmclass_name, GCallback ok_callback)
{
  GtkWidget *dialog = gtk_file_selection_new (title);
  gtk_window_set_wmclass (GTK_WINDOW (dialog), wmclass_name, "Vesk");
  gtk_window_set_position (GTK_WINDOW (dialog), GTK_WIN_POS_MOUSE);

  GtkFileSelection *fs = GTK_FILE_SELECTION (dialog);
  // The handler's first argument is the button, so the window to hide travels as the data.
  g_signal_connect (fs->cancel_button, "clicked", G_CALLBACK (file_dialog_cancel_callback),
                    dialog);
  g_signal_connect (dialog, "delete_event", G_CALLBACK (file_dialog_delete_callback), nullptr);
  g_signal_connect (fs->ok_button, "clicked", ok_callback, dialog);
  // Level 1 is the outermost main loop, so the end of a nested loop leaves the window alone.
  gtk_quit_add_destroy (1, GTK_OBJECT (dialog));
  return dialog;
}

gboolean file_dialog_reopen (GtkWidget *dialog, const char *title)
{
  // Done before the visibility test, so that a dialog that is still up but insensitive becomes
  // usable too.
  gtk_widget_set_sensitive (dialog, TRUE);
  if (gtk_widget_get_visible (dialog))
    return TRUE;
  // The trailing slash makes this a folder, with no file name left over from the last use.
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (dialog), "./");
  gtk_window_set_title (GTK_WINDOW (dialog), title);
  return FALSE;
}

GtkWidget *file_dialog_add_type_menu (GtkWidget *frame,
                                      void (*get_menu) (GtkWidget **menu,
                                                        GtkAccelGroup **accel_group))
{
  // The frame may be as tall as the preview beside it: the row keeps its
  // own height in the middle of it.
  GtkWidget *row = gtk_alignment_new (0.5, 0.5, 1.0, 0.0);
  gtk_container_add (GTK_CONTAINER (frame), row);
  GtkWidget *hbox = gtk_hbox_new (FALSE, 4);
  gtk_container_set_border_width (GTK_CONTAINER (hbox), 4);
  gtk_container_add (GTK_CONTAINER (row), hbox);
  gtk_box_pack_start (GTK_BOX (hbox), gtk_label_new (_("Determine file type:")), FALSE, FALSE, 0);
  GtkWidget *option_menu = gtk_option_menu_new ();
  GtkWidget *menu = nullptr;
  // The null says that the accelerator group is not wanted; only the menu is attached here.
  get_menu (&menu, nullptr);
  gtk_option_menu_set_menu (GTK_OPTION_MENU (option_menu), menu);
  gtk_box_pack_start (GTK_BOX (hbox), option_menu, TRUE, TRUE, 0);
  // Nothing in the row has been shown yet. The caller has to do that, as file_open_options_new
  // does with gtk_widget_show_all.
  return row;
}

void file_dialog_show (GtkWidget *dialog)
{
  file_dialog_menus_set_sensitive (FALSE, FALSE);
  gtk_widget_show (dialog);
}

gboolean file_dialog_hide (GtkWidget *dialog)
{
  gtk_widget_hide (dialog);
  // The save state is worked out afresh instead of restored, because the set of displays may have
  // changed while the dialog was up. file_open_one hides the dialog after file_open, so a display
  // just made is taken into account.
  file_dialog_menus_set_sensitive (TRUE, vdisplay_active () != nullptr);
  return TRUE;
}

void file_widget_set_sensitive_cb (GtkWidget *, gpointer data)
{
  gtk_widget_set_sensitive (GTK_WIDGET (data), TRUE);
}

void file_dialog_report (GtkWidget *dialog, const char *text)
{
  // The router would show a message box: show it here, tied to the
  // dialog, which stays insensitive while the box is up.
  if (!force_console_messages && current_message_handler == MESSAGE_BOX
      && message_box (text, file_widget_set_sensitive_cb, dialog))
    return;
  // With MESSAGE_BOX in force this point is reached only when message_box gave no box, and the
  // text is then not logged. Otherwise g_message hands it to the log.
  if (force_console_messages || current_message_handler != MESSAGE_BOX)
    g_message ("%s", text);
  // No box will call file_widget_set_sensitive_cb on this path, so the dialog must be released
  // here.
  gtk_widget_set_sensitive (dialog, TRUE);
}

void file_dialog_enter_folder (GtkWidget *dialog, const char *folder)
{
  // The length test keeps the index from going below zero. "/tmp" becomes "/tmp/", while "/tmp/"
  // is copied as it is; both branches allocate, so one g_free serves for either.
  const size_t length = std::strlen (folder);
  char *name = length && folder[length - 1] == '/' ? g_strdup (folder)
                                                   : g_strconcat (folder, "/", nullptr);
  // Without the final slash the file selection would take the last part as a file name inside the
  // parent folder.
  gtk_file_selection_set_filename (GTK_FILE_SELECTION (dialog), name);
  g_free (name);
}
