// Opening image files through their load handlers, and reverting an image
// to its file.

#include "app/file_open_image.h"

#include "app/fileops.h"
#include "app/menus.h"
#include "platform/intl.h"
#include "config/vesk_check.h"
#include "dialogs/docindex.h"
#include "display/vdisplay.h"
#include "model/context.h"
#include "model/undo.h"
#include "model/veskimage.h"
#include "procedures/plug_in.h"
#include "procedures/procedural_db.h"

#include <vector>

// A handler is run with cells of its own declared types; one that does not
// take the run mode and the two names first cannot be given them.
static bool takes_load_args (const ProcRecord *proc)
{
  return proc->name && proc->num_args >= 3 && proc->args && proc->args[0].arg_type == PDB_INT32
         && proc->args[1].arg_type == PDB_STRING && proc->args[2].arg_type == PDB_STRING;
}

VeskImage *file_open_image (const char *filename, const char *raw_filename, int run_mode)
{
  vesk_return_val_if_fail (filename != nullptr && raw_filename != nullptr, nullptr);

  PlugInProcDef *handler = load_file_proc ? load_file_proc : file_proc_find (load_procs, filename);
  if (!handler || !takes_load_args (&handler->db_info))
    return nullptr;
  const ProcRecord *proc = &handler->db_info;

  std::vector<Argument> args (size_t (proc->num_args), Argument {});
  for (int i = 0; i < proc->num_args; i++)
    args[size_t (i)].arg_type = proc->args[i].arg_type;
  args[0].value.pdb_int = run_mode;
  args[1].value.pdb_pointer = const_cast<char *> (filename);
  args[2].value.pdb_pointer = const_cast<char *> (raw_filename);

  gint n_values = 0;
  Argument *values = procedural_db_execute (proc->name, args.data (), proc->num_args, &n_values);
  VeskImage *image = nullptr;
  if (values && values[0].value.pdb_int == PDB_SUCCESS && n_values >= 1
      && values[1].arg_type == PDB_IMAGE)
    image = vimage_get_by_ID (values[1].value.pdb_int);
  procedural_db_destroy_args (values, n_values + 1);
  return image;
}

gboolean file_open (const char *filename, const char *raw_filename)
{
  vesk_return_val_if_fail (filename != nullptr && raw_filename != nullptr, FALSE);

  VeskImage *image = file_open_image (filename, raw_filename, RUN_INTERACTIVE);
  if (!image)
    return FALSE;

  // What the loader did is no step the user can undo.
  vesk_image_enable_undo (image);
  vesk_image_clean_all (image);

  // Without a display the image stays open, as one a procedure made.
  VDisplay *display = vdisplay_new (image, 0x0101);
  if (display && g_slist_length (display_list) == 1)
    vesk_context_set_display (vesk_context_get_user (), display);

  document_index_add (filename);
  menus_last_opened_add (filename);
  return TRUE;
}

void file_revert (GtkWidget *, gpointer)
{
  VDisplay *display = vdisplay_active ();
  if (!display || !display->image)
    return;

  VeskImage *old_image = display->image;
  if (!old_image->filename_set)
    {
      g_message (_("Can't revert. No filename associated with this image"));
      return;
    }

  // The old image, and its name with it, go when the display lets go.
  char *filename = g_strdup (old_image->filename);
  char *raw_filename = g_path_get_basename (filename);
  VeskImage *image = file_open_image (filename, raw_filename, RUN_INTERACTIVE);
  if (image)
    {
      undo_free (image);
      vdisplay_reconnect (display, image);
      vesk_image_clean_all (image);
    }
  else
    g_message (_("Revert failed."));
  g_free (raw_filename);
  g_free (filename);
}
