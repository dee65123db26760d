// Load and save handlers: their menu items and the handler the user picked.

#include "app/fileops.h"

#include "app/file_open_dialog.h"
#include "app/file_save_dialog.h"
#include "app/menus.h"
#include "procedures/plug_in.h"

#include <cstring>

// Puts the registered load and save handlers into the file-type menus and keeps the user's choice
// in two shared variables, where null means that no handler was picked. file_ops_post_init must
// run after the handlers are registered, since it orders the lists and makes the items from them.
// Picking an item adjusts the name in the matching dialog and stores the handler, which the save
// dialog later hands to the image.
PlugInProcDef *load_file_proc = nullptr;
PlugInProcDef *save_file_proc = nullptr;

void file_ops_pre_init ()
{
}

static void file_ops_add_items (GSList *handlers, MenuItemCallback callback)
{
  for (GSList *l = handlers; l; l = l->next)
    {
      PlugInProcDef *def = static_cast<PlugInProcDef *> (l->data);
      // The handler travels as the callback's data, so one callback serves all items of a menu.
      MenuItemEntry entry = { def->menu_path, nullptr, callback, def };
      menus_create_items (&entry, 1);
    }
}

void file_ops_post_init ()
{
  static gboolean done = FALSE;
  // A second run would turn the lists back to front and add every item twice.
  if (done)
    return;
  done = TRUE;
  load_procs = g_slist_reverse (load_procs);
  save_procs = g_slist_reverse (save_procs);
  file_ops_add_items (load_procs, file_load_type_callback);
  file_ops_add_items (save_procs, file_save_type_callback);
}

// ---------------------------------------------------------------------------
// The file-type menus.

char *file_name_set_extension (const char *text, const char *extension)
{
  if (!text || !*text || !extension)
    return nullptr;
  const char *slash = std::strrchr (text, '/');
  const char *base = slash ? slash + 1 : text;
  if (!*base)
    return nullptr;
  const char *dot = std::strrchr (base, '.');
  // ".profile" has its only dot in front, so it is a hidden name rather than an extension and
  // stays unchanged.
  if (dot == base)
    return nullptr;
  // Only the last extension goes: "a.tar.gz" with "png" gives "a.tar.png". Without a dot the whole
  // text is the stem.
  const int stem = int (dot ? dot - text : int (std::strlen (text)));
  return g_strdup_printf ("%.*s.%s", stem, text, extension);
}

void file_dialog_set_extension (PlugInProcDef *handler, GtkWidget *dialog)
{
  if (!handler || !handler->extensions_list || !dialog || !GTK_IS_FILE_SELECTION (dialog))
    return;
  GtkEntry *entry = GTK_ENTRY (GTK_FILE_SELECTION (dialog)->selection_entry);
  char *name = file_name_set_extension (gtk_entry_get_text (entry),
                                        static_cast<const char *> (handler->extensions_list->data));
  if (name)
    gtk_entry_set_text (entry, name);
  g_free (name);
}

void file_load_type_callback (GtkWidget *, gpointer handler)
{
  PlugInProcDef *def = static_cast<PlugInProcDef *> (handler);
  // The window may be null before its first use; file_dialog_set_extension then does nothing, but
  // the choice is still stored.
  file_dialog_set_extension (def, file_open_dialog_window ());
  load_file_proc = def;
}

void file_save_type_callback (GtkWidget *, gpointer handler)
{
  PlugInProcDef *def = static_cast<PlugInProcDef *> (handler);
  file_dialog_set_extension (def, file_save_dialog_window ());
  save_file_proc = def;
}

void file_load_type_automatic (GtkWidget *, gpointer)
{
  load_file_proc = nullptr;
}

void file_save_type_by_extension (GtkWidget *, gpointer)
{
  save_file_proc = nullptr;
}

void file_save_menu_set_sensitive (GSList *handlers, int type_bit)
{
  for (GSList *l = handlers; l; l = l->next)
    {
      PlugInProcDef *def = static_cast<PlugInProcDef *> (l->data);
      // Handlers of type EXTENSION or without a menu path are left alone.
      if (def->db_info.proc_type != EXTENSION && def->menu_path)
        menus_set_sensitive (def->menu_path, (def->image_types_val & type_bit) != 0);
    }
}

