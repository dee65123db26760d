// The File/Open dialog.

#include "app/file_open_dialog.h"

#include "app/file_dialog.h"
#include "app/file_preview.h"
#include "app/fileops.h"
#include "app/menus.h"
#include "platform/intl.h"
#include "config/vesk_check.h"

#include <glib/gstdio.h>

#include <sys/stat.h>

#include <string>
#include <vector>

// Made by the File/Open command on first use.
static GtkWidget *fileload = nullptr;
// The option area inside fileload. Its "destroy" handler sets it back to null, so that
// file_open_dialog knows to build it again.
static GtkWidget *open_options = nullptr;

static void file_open_options_new (GtkFileSelection *fs)
{
  // Homogeneous, so the options frame and the preview get equal widths.
  open_options = gtk_hbox_new (TRUE, 1);
  g_signal_connect (open_options, "destroy", G_CALLBACK (gtk_widget_destroyed), &open_options);

  GtkWidget *frame = gtk_frame_new (_("Open Options"));
  gtk_frame_set_shadow_type (GTK_FRAME (frame), GTK_SHADOW_ETCHED_IN);
  file_dialog_add_type_menu (frame, menus_get_load_menu);
  gtk_box_pack_start (GTK_BOX (open_options), frame, TRUE, TRUE, 5);

  gtk_box_pack_start (GTK_BOX (open_options), file_preview_area_new (), TRUE, TRUE, 5);

  gtk_box_pack_end (GTK_BOX (fs->main_vbox), open_options, FALSE, FALSE, 5);
  // This also shows the preview's picture widget, which file_preview_area_new left hidden. The
  // file_preview_reset call that follows in file_open_dialog hides it again.
  gtk_widget_show_all (open_options);
}

GtkWidget *file_open_dialog_window ()
{
  return fileload;
}

void file_open_dialog (GtkWidget *, gpointer)
{
  if (!fileload)
    {
      fileload = file_dialog_new (_("Load Image"), "load_image",
                                  G_CALLBACK (file_open_ok_callback));
      // gtk_widget_destroyed stores null through the pointer, so a destroyed window is noticed on
      // the next File/Open and a new one is made.
      g_signal_connect (fileload, "destroy", G_CALLBACK (gtk_widget_destroyed), &fileload);
      GtkFileSelection *fs = GTK_FILE_SELECTION (fileload);
      gtk_file_selection_set_select_multiple (fs, TRUE);
      // Connected once per window, before the option area exists; the callback returns early while
      // there is no preview frame.
      g_signal_connect (gtk_tree_view_get_selection (GTK_TREE_VIEW (fs->file_list)), "changed",
                        G_CALLBACK (file_open_select_row_callback), fileload);
    }
  else if (file_dialog_reopen (fileload, _("Load Image")))
    return;

  // Tested apart from the window, since each of the two pointers is cleared by its own widget's
  // destruction.
  if (!open_options)
    file_open_options_new (GTK_FILE_SELECTION (fileload));
  // Must come after the option area is built, because it hides the picture and leaves the
  // "generate" label in its place.
  file_preview_reset ();
  file_dialog_show (fileload);
}

// One file of the dialog: on success the dialog is hidden, on failure the
// name is reported.
static void file_open_one (GtkWidget *dialog, const char *filename, const char *raw_filename)
{
  // Called once per chosen file, so with several files the dialog may already be hidden by an
  // earlier success when a later one fails and is reported.
  if (file_open (filename, raw_filename))
    {
      file_dialog_hide (dialog);
      // The OK callback made the dialog insensitive; hiding alone would leave it so.
      gtk_widget_set_sensitive (dialog, TRUE);
      return;
    }
  char *text = g_strconcat (_("Open failed: "), raw_filename, nullptr);
  file_dialog_report (dialog, text);
  g_free (text);
}

// The texts of the rows selected in the file list, in list order.
static std::vector<std::string> file_open_selected_rows (GtkFileSelection *fs)
{
  std::vector<std::string> rows;
  GtkTreeModel *model = nullptr;
  GtkTreeSelection *selection = gtk_tree_view_get_selection (GTK_TREE_VIEW (fs->file_list));
  // The list and each path in it belong to this function and are freed together below.
  GList *paths = gtk_tree_selection_get_selected_rows (selection, &model);
  for (GList *l = paths; l; l = l->next)
    {
      GtkTreeIter iter;
      char *text = nullptr;
      // Column 0 holds the file name shown. gtk_tree_model_get hands out a new string, hence the
      // g_free; a row without text adds nothing.
      if (gtk_tree_model_get_iter (model, &iter, static_cast<GtkTreePath *> (l->data)))
        gtk_tree_model_get (model, &iter, 0, &text, -1);
      if (text)
        rows.emplace_back (text);
      g_free (text);
    }
  g_list_free_full (paths, reinterpret_cast<GDestroyNotify> (gtk_tree_path_free));
  return rows;
}

void file_open_ok_callback (GtkWidget *, gpointer data)
{
  vesk_return_if_fail (GTK_IS_FILE_SELECTION (data));
  GtkWidget *dialog = GTK_WIDGET (data);
  GtkFileSelection *fs = GTK_FILE_SELECTION (data);

  // Both names are copied into strings: the entry owns its text, and the file selection returns a
  // buffer that its next call may overwrite.
  const std::string raw_filename = gtk_entry_get_text (GTK_ENTRY (fs->selection_entry));
  if (raw_filename.empty ())
    return;
  const std::string filename = gtk_file_selection_get_filename (fs);

  struct stat st;
  const bool exists = g_stat (filename.c_str (), &st) == 0;
  // A folder is entered and the dialog stays up and sensitive, with nothing opened.
  if (exists && S_ISDIR (st.st_mode))
    {
      file_dialog_enter_folder (dialog, filename.c_str ());
      return;
    }

  // The rows as chosen: a handler may run the main loop while it loads.
  const std::vector<std::string> rows = file_open_selected_rows (fs);

  // Keeps OK from being pressed again while files load. file_open_one makes the dialog sensitive
  // again, either directly or through file_dialog_report.
  gtk_widget_set_sensitive (dialog, FALSE);
  // A name that is no file (an address a prefix handler serves) goes to the
  // handlers as typed.
  file_open_one (dialog, exists ? filename.c_str () : raw_filename.c_str (),
                 raw_filename.c_str ());

  // Rows name files of the dialog's folder, never of the working folder.
  char *folder = g_path_get_dirname (filename.c_str ());
  // With "a.png" typed and a.png and b.png selected in /pics, a.png was opened above, its row is
  // skipped here, and b.png is opened as /pics/b.png.
  for (const std::string &row : rows)
    {
      if (row == raw_filename)
        continue;
      // Row texts are UTF-8, while file calls need the file system's encoding. A name that cannot
      // be converted is passed over.
      char *local = g_filename_from_utf8 (row.c_str (), -1, nullptr, nullptr, nullptr);
      if (!local)
        continue;
      char *path = g_path_is_absolute (local) ? g_strdup (local)
                                              : g_build_filename (folder, local, nullptr);
      // Selected folders are skipped silently. A path that cannot be examined still goes to
      // file_open_one, so that its failure is reported.
      if (!(g_stat (path, &st) == 0 && S_ISDIR (st.st_mode)))
        file_open_one (dialog, path, row.c_str ());
      g_free (path);
      g_free (local);
    }
  g_free (folder);
}
