// Menu items added at run time, and the menu-path statement.

#include "app/menus.h"

#include "config/veskrc.h"

#include <cstring>

static GPtrArray *menu_items = nullptr;   // MenuItem, in creation order

static void menu_item_free (gpointer data)
{
  MenuItem *item = static_cast<MenuItem *> (data);
  g_free (item->path);
  g_free (item->accelerator);
  g_free (item);
}

static int menus_index (const char *path)
{
  if (!menu_items || !path)
    return -1;
  for (guint i = 0; i < menu_items->len; i++)
    if (!std::strcmp (static_cast<MenuItem *> (g_ptr_array_index (menu_items, i))->path, path))
      return int (i);
  return -1;
}

void menus_create_items (const MenuItemEntry *entries, int n_entries)
{
  if (!menu_items)
    menu_items = g_ptr_array_new_with_free_func (menu_item_free);
  for (int i = 0; i < n_entries; i++)
    {
      if (!entries[i].path)
        continue;
      menus_delete_entry (entries[i].path);
      MenuItem *item = g_new0 (MenuItem, 1);
      item->path = g_strdup (entries[i].path);
      item->accelerator = g_strdup (entries[i].accelerator);
      item->callback = entries[i].callback;
      item->callback_data = entries[i].callback_data;
      item->sensitive = TRUE;
      g_ptr_array_add (menu_items, item);
    }
}

void menus_delete_entry (const char *path)
{
  int index = menus_index (path);
  if (index >= 0)
    g_ptr_array_remove_index (menu_items, guint (index));
}

void menus_set_sensitive (const char *path, gboolean sensitive)
{
  int index = menus_index (path);
  if (index < 0)
    {
      g_message ("Unable to set sensitivity for menu which doesn't exist:\n%s", path);
      return;
    }
  static_cast<MenuItem *> (g_ptr_array_index (menu_items, guint (index)))->sensitive = sensitive;
}

void menus_set_sensitive_in_factory (const char *menu_name, const char *path,
                                     gboolean sensitive)
{
  char *full_path = g_strconcat (menu_name, path, nullptr);
  menus_set_sensitive (full_path, sensitive);
  g_free (full_path);
}

const MenuItem *menus_find_item (const char *path)
{
  int index = menus_index (path);
  return index >= 0 ? static_cast<MenuItem *> (g_ptr_array_index (menu_items, guint (index)))
                    : nullptr;
}

int menus_n_items ()
{
  return menu_items ? int (menu_items->len) : 0;
}

int parse_menu_path (void *, void *)
{
  for (int i = 0; i < 2; i++)
    {
      if (peek_next_token () != TOKEN_STRING)
        return PARSE_ERROR;
      consume_token ();
    }
  if (peek_next_token () != TOKEN_RIGHT_PAREN)
    return PARSE_ERROR;
  consume_token ();
  return PARSE_OK;
}
