// The File/Save as dialog and the overwrite question.

#include "app/file_save_dialog.h"

#include "app/file_dialog.h"
#include "app/fileops.h"
#include "app/menus.h"
#include "platform/intl.h"
#include "config/vesk_check.h"
#include "display/vdisplay.h"
#include "model/veskimage.h"
#include "widgets/button_row.h"

#include <glib/gstdio.h>

#include <sys/stat.h>

#include <cerrno>
#include <string>

// Made by the File/Save as command on first use.
static GtkWidget *filesave = nullptr;
// Child of filesave, so it goes when that window is destroyed; its own destroy handler puts this
// back to null, and the next opening then builds a new frame.
static GtkWidget *save_options = nullptr;
// Not a reference: an image closed while the dialog is up becomes none.
static VeskImage *the_image = nullptr;

// One overwrite question; the question's window owns it.
struct OverwriteQuery
{
  // Destroying this window frees the whole query through file_overwrite_destroyed, so a callback
  // copies what it still needs first.
  GtkWidget *dialog;
  char *full_filename;
  char *raw_filename;
};

// The weak pointer is registered for the address of the_image. The old image's registration has to
// go before the variable changes, or the end of the old image would later clear a pointer that
// already names the new one.
static void file_save_dialog_set_image (VeskImage *image)
{
  if (the_image == image)
    return;
  if (the_image)
    g_object_remove_weak_pointer (G_OBJECT (the_image), reinterpret_cast<gpointer *> (&the_image));
  the_image = image;
  if (the_image)
    g_object_add_weak_pointer (G_OBJECT (the_image), reinterpret_cast<gpointer *> (&the_image));
}

// Saves with the handler chosen in the file-type menu, which the image
// then remembers; a failed save leaves the remembered handler as it was,
// so a later File/Save still writes the file's own format.
static gboolean file_save_chosen (VeskImage *image, const char *filename,
                                  const char *raw_filename)
{
  // the_image owns nothing, so this reference keeps the image alive through file_save and the
  // restoring of the handler after it.
  g_object_ref (image);
  PlugInProcDef *previous = vesk_image_get_save_proc (image);
  // Null when the menu stands at "By extension"; file_save then looks for a handler that matches
  // the raw name.
  vesk_image_set_save_proc (image, save_file_proc);
  const gboolean saved = file_save (image, filename, raw_filename, RUN_INTERACTIVE);
  if (!saved)
    vesk_image_set_save_proc (image, previous);
  g_object_unref (image);
  return saved;
}

// The window may have been destroyed while the overwrite question was still open; the message then
// goes out through g_message.
static void file_save_report_failure (const char *raw_filename)
{
  char *text = g_strconcat (_("Save failed: "), raw_filename, nullptr);
  if (filesave)
    file_dialog_report (filesave, text);
  else
    g_message ("%s", text);
  g_free (text);
}

static void file_save_options_new (GtkFileSelection *fs)
{
  save_options = gtk_frame_new (_("Save Options"));
  g_signal_connect (save_options, "destroy", G_CALLBACK (gtk_widget_destroyed), &save_options);
  gtk_frame_set_shadow_type (GTK_FRAME (save_options), GTK_SHADOW_ETCHED_IN);

  // Shows what the helper returned; the frame itself is shown by file_save_dialog just before the
  // window.
  gtk_widget_show_all (file_dialog_add_type_menu (save_options, menus_get_save_menu));

  gtk_box_pack_end (GTK_BOX (fs->main_vbox), save_options, FALSE, FALSE, 5);
}

// file_save_type_callback uses this to reach the file-name field. It is null again after the
// window is destroyed.
GtkWidget *file_save_dialog_window ()
{
  return filesave;
}

VeskImage *file_save_dialog_image ()
{
  return the_image;
}

void file_save_dialog (GtkWidget *, gpointer)
{
  // A true result from file_dialog_reopen ends the call with the_image unchanged, so an open
  // dialog keeps the image it was opened for.
  if (!filesave)
    {
      filesave = file_dialog_new (_("Save Image"), "save_image",
                                  G_CALLBACK (file_save_ok_callback));
      // Without this reset, the next opening and the answers to the overwrite question would use a
      // destroyed window.
      g_signal_connect (filesave, "destroy", G_CALLBACK (gtk_widget_destroyed), &filesave);
    }
  else if (file_dialog_reopen (filesave, _("Save Image")))
    return;

  // Without an image the call ends before the window is shown; a window made above is kept for the
  // next call.
  VDisplay *display = vdisplay_active ();
  if (!display || !display->image)
    return;
  file_save_dialog_set_image (display->image);

  if (!save_options)
    file_save_options_new (GTK_FILE_SELECTION (filesave));

  // The bit is tested against each handler's image_types_val: a handler with 5 (1 + 4) is offered
  // for RGB and indexed images, but not for grey, as 5 & 2 is 0.
  switch (vesk_image_base_type (the_image))
    {
    case RGB: file_save_menu_set_sensitive (save_procs, 1); break;
    case GRAY: file_save_menu_set_sensitive (save_procs, 2); break;
    case INDEXED: file_save_menu_set_sensitive (save_procs, 4); break;
    default: break;
    }

  gtk_widget_show (save_options);
  file_dialog_show (filesave);
}

void file_save_ok_callback (GtkWidget *, gpointer data)
{
  vesk_return_if_fail (GTK_IS_FILE_SELECTION (data));
  GtkWidget *dialog = GTK_WIDGET (data);
  GtkFileSelection *fs = GTK_FILE_SELECTION (data);

  // Copied, because the entry owns its text and may replace it.
  const std::string raw_filename = gtk_entry_get_text (GTK_ENTRY (fs->selection_entry));
  if (raw_filename.empty ())
    return;
  // GTK returns a buffer of its own here that a later call overwrites, hence the copy.
  const std::string filename = gtk_file_selection_get_filename (fs);

  struct stat st;
  // Any failure of stat, not just a missing file, leads to the saving branch below.
  if (g_stat (filename.c_str (), &st) == 0)
    {
      const int error = errno;
      if (S_ISDIR (st.st_mode))
        {
          // Entering a folder comes before the dialog is made insensitive, so the user can go on
          // typing.
          file_dialog_enter_folder (dialog, filename.c_str ());
          return;
        }
      // Blocks a second OK while the question is open; "No" or a successful "Yes" makes the dialog
      // sensitive again.
      gtk_widget_set_sensitive (dialog, FALSE);
      if (S_ISREG (st.st_mode))
        {
          file_overwrite_query (filename.c_str (), raw_filename.c_str ());
          return;
        }
      char *text = g_strdup_printf (_("%s is an irregular file (%s)"), raw_filename.c_str (),
                                    g_strerror (error));
      file_dialog_report (dialog, text);
      g_free (text);
      return;
    }

  gtk_widget_set_sensitive (dialog, FALSE);
  // the_image turns null if the image was closed while the dialog was up; that case is reported
  // like a failed save.
  if (the_image && file_save_chosen (the_image, filename.c_str (), raw_filename.c_str ()))
    {
      // The window is only hidden, so it must be sensitive again for its next use.
      file_dialog_hide (dialog);
      gtk_widget_set_sensitive (dialog, TRUE);
    }
  else
    file_save_report_failure (raw_filename.c_str ());
}

// ---------------------------------------------------------------------------
// The overwrite question.

static void file_overwrite_destroyed (GtkWidget *, gpointer data)
{
  // Connected to "destroy", so the query is freed whichever way the question is closed.
  OverwriteQuery *query = static_cast<OverwriteQuery *> (data);
  g_free (query->full_filename);
  g_free (query->raw_filename);
  g_free (query);
}

void file_overwrite_query (const char *filename, const char *raw_filename)
{
  vesk_return_if_fail (filename != nullptr && raw_filename != nullptr);

  OverwriteQuery *query = g_new0 (OverwriteQuery, 1);
  // The caller's strings are locals of file_save_ok_callback and are gone by the time the user
  // answers.
  query->full_filename = g_strdup (filename);
  query->raw_filename = g_strdup (raw_filename);

  query->dialog = gtk_dialog_new ();
  gtk_window_set_wmclass (GTK_WINDOW (query->dialog), "file_exists", "Vesk");
  gtk_window_set_title (GTK_WINDOW (query->dialog), _("File Exists!"));
  gtk_window_set_position (GTK_WINDOW (query->dialog), GTK_WIN_POS_MOUSE);
  g_signal_connect (query->dialog, "delete_event", G_CALLBACK (file_overwrite_delete_callback),
                    query);
  g_signal_connect (query->dialog, "destroy", G_CALLBACK (file_overwrite_destroyed), query);

  ButtonRowItem buttons[] = {
    { N_("Yes"), file_overwrite_yes_callback, query, nullptr },
    { N_("No"), file_overwrite_no_callback, query, nullptr },
  };
  make_button_row (query->dialog, buttons, 2, 0);

  GtkWidget *vbox = gtk_vbox_new (FALSE, 2);
  gtk_container_set_border_width (GTK_CONTAINER (vbox), 4);
  gtk_box_pack_start (GTK_BOX (gtk_dialog_get_content_area (GTK_DIALOG (query->dialog))), vbox,
                      TRUE, TRUE, 0);
  // File names may be in another encoding than the UTF-8 a label needs; this converted form is for
  // display and never used to open the file.
  char *shown = g_filename_display_name (filename);
  char *text = g_strdup_printf (_("%s exists, overwrite?"), shown);
  gtk_box_pack_start (GTK_BOX (vbox), gtk_label_new (text), TRUE, FALSE, 0);
  g_free (text);
  g_free (shown);
  gtk_widget_show_all (vbox);

  // Returns without waiting for the answer, which arrives later in one of the callbacks.
  gtk_widget_show (query->dialog);
}

void file_overwrite_yes_callback (GtkWidget *, gpointer data)
{
  OverwriteQuery *query = static_cast<OverwriteQuery *> (data);
  // Both names are copied before the destroy call below, which frees the query.
  const std::string filename = query->full_filename;
  const std::string raw_filename = query->raw_filename;
  gtk_widget_destroy (query->dialog);

  // The menu's choice holds here as for a new name: an existing file is
  // no reason to write another format than the one asked for.
  if (the_image && file_save_chosen (the_image, filename.c_str (), raw_filename.c_str ()))
    {
      // Also drops the weak pointer, so the hidden dialog no longer follows this image.
      file_save_dialog_set_image (nullptr);
      if (filesave)
        {
          file_dialog_hide (filesave);
          gtk_widget_set_sensitive (filesave, TRUE);
        }
      return;
    }
  file_save_report_failure (raw_filename.c_str ());
}

void file_overwrite_no_callback (GtkWidget *, gpointer data)
{
  // The query is freed inside this call and must not be touched afterwards.
  gtk_widget_destroy (static_cast<OverwriteQuery *> (data)->dialog);
  if (filesave)
    gtk_widget_set_sensitive (filesave, TRUE);
}

gboolean file_overwrite_delete_callback (GtkWidget *widget, GdkEvent *, gpointer data)
{
  // Closing the question counts as "No". The window is already destroyed here, and TRUE keeps
  // GTK's default handler from destroying it again.
  file_overwrite_no_callback (widget, data);
  return TRUE;
}
