// Saving images through their save handlers, and the File/Save command.

#include "app/fileops.h"

#include "app/file_save_dialog.h"
#include "app/file_thumbnail.h"
#include "app/menus.h"
#include "model/pdb_id.h"
#include "platform/intl.h"
#include "config/settings.h"
#include "config/vesk_check.h"
#include "dialogs/docindex.h"
#include "display/vdisplay.h"
#include "model/veskdrawable.h"
#include "model/veskimage.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"

#include <vector>

// Checks the five leading types that file_save fills by position. A handler may declare more
// arguments, but one with fewer or with another order is refused before anything is run.
static bool takes_save_args (const ProcRecord *proc)
{
  static constexpr int types[] = { PDB_INT32, PDB_IMAGE, PDB_DRAWABLE, PDB_STRING, PDB_STRING };
  if (!proc->name || proc->num_args < 5 || !proc->args)
    return false;
  for (int i = 0; i < 5; i++)
    if (proc->args[i].arg_type != types[i])
      return false;
  return true;
}

static void file_save_write_thumbnail (VeskImage *image, const char *filename)
{
  // The thumbnail is made only when the setting is on, so no scaling work is done for mode 0.
  if (thumbnail_mode)
    file_save_thumbnail (image, filename, file_make_thumbnail_preview (image));
}

gboolean file_save (VeskImage *image, const char *filename, const char *raw_filename,
                    int run_mode)
{
  vesk_return_val_if_fail (VESK_IS_IMAGE (image), FALSE);
  vesk_return_val_if_fail (filename != nullptr && raw_filename != nullptr, FALSE);

  // The handler needs a drawable as its third argument, so an image without an active one cannot
  // be saved.
  VeskDrawable *drawable = vesk_image_active_drawable (image);
  if (!drawable)
    return FALSE;

  // A handler set on the image comes first; otherwise the raw name is matched against the save
  // handlers.
  PlugInProcDef *handler = vesk_image_get_save_proc (image);
  if (!handler)
    handler = file_proc_find (save_procs, raw_filename);
  if (!handler || !takes_save_args (&handler->db_info))
    return FALSE;
  const ProcRecord *proc = &handler->db_info;

  // The names may be the image's own, which the handler may replace.
  char *name = g_strdup (filename);
  char *raw_name = g_strdup (raw_filename);

  // Every cell starts zeroed and gets its declared type. Arguments after the fifth therefore reach
  // the handler as zero or null.
  std::vector<Argument> args (size_t (proc->num_args), Argument {});
  for (int i = 0; i < proc->num_args; i++)
    args[size_t (i)].arg_type = proc->args[i].arg_type;
  args[0].value.pdb_int = run_mode;
  // Image and drawable are passed as numeric IDs, not as pointers.
  args[1].value.pdb_int = pdb_image_to_id (image);
  args[2].value.pdb_int = drawable_ID (drawable);
  args[3].value.pdb_pointer = name;
  args[4].value.pdb_pointer = raw_name;

  gint n_values = 0;
  Argument *values = procedural_db_execute (proc->name, args.data (), proc->num_args, &n_values);
  // The first value is the status and n_values counts those after it, hence the + 1 when they are
  // freed. The status has to be read before that.
  const gboolean success = values && values[0].value.pdb_int == PDB_SUCCESS;
  procedural_db_destroy_args (values, n_values + 1);

  if (success)
    {
      // These steps wait for success: after a failed save the image is not marked clean, renamed
      // or added to the recent files here.
      vesk_image_clean_all (image);
      document_index_add (name);
      menus_last_opened_add (name);
      file_save_write_thumbnail (image, name);
      vesk_image_set_filename (image, name);
    }
  g_free (raw_name);
  g_free (name);
  return success;
}

void file_save_cmd (GtkWidget *widget, gpointer data)
{
  VDisplay *display = vdisplay_active ();
  if (!display || !display->image)
    return;
  VeskImage *image = display->image;
  // An image with no changes is not written again, and no message is given.
  if (!image->dirty)
    return;

  // Without a file name there is nothing to save to, so the command turns into asking for one.
  if (!image->filename_set)
    {
      file_save_dialog (widget, data);
      return;
    }

  // A copy, because a successful file_save sets the image's file name anew while this one is still
  // in use.
  char *filename = g_strdup (image->filename);
  char *raw_filename = g_path_get_basename (filename);
  // Asks the handler to reuse its last settings, so a plain Save need not ask for them again.
  if (!file_save (image, filename, raw_filename, RUN_WITH_LAST_VALS))
    {
      // The message needs valid UTF-8, which the raw name in the file system's encoding may not
      // be.
      char *shown = g_filename_display_basename (filename);
      char *text = g_strconcat (_("Save failed: "), shown, nullptr);
      g_message ("%s", text);
      g_free (text);
      g_free (shown);
    }
  g_free (raw_filename);
  g_free (filename);
}
