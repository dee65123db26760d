#pragma once

// Menus: the items other modules add at run time, and the "menu-path"
// statement, which lets toolkit menu files pass the resource-file parser.
//
// Until the item factories are built the items are kept in one list by
// path: they can be found, run and removed, and their sensitivity is kept,
// but nothing is shown.

#include <gtk/gtk.h>

// Runs when the item is chosen, with the item's widget (none while items
// are not shown) and the entry's data.
using MenuItemCallback = void (*) (GtkWidget *widget, gpointer callback_data);

// One item to create: a path whose first part names the menu ("<Image>",
// "<Toolbox>", "<Load>", "<Save>"), an accelerator or none, and the
// callback with its data.
struct MenuItemEntry
{
  const char *path;
  const char *accelerator;
  MenuItemCallback callback;
  gpointer callback_data;
};

// What the menus keep of one item.
struct MenuItem
{
  char *path;
  char *accelerator;
  MenuItemCallback callback;
  gpointer callback_data;
  gboolean sensitive;
};

// Creates one item per entry (the texts are copied).  An item of a path
// that exists already is replaced.
void menus_create_items (const MenuItemEntry *entries, int n_entries);
// Removes the item of that path from every menu.
void menus_delete_entry (const char *path);
// Sets the sensitivity of the item of that full path; an unknown path logs
// "Unable to set sensitivity for menu which doesn't exist:\n%s".
void menus_set_sensitive (const char *path, gboolean sensitive);
// The same for the menu name (such as "<Image>") and a path inside it
// (such as "/Filters/Repeat last").
void menus_set_sensitive_in_factory (const char *menu_name, const char *path,
                                     gboolean sensitive);
// The item of that path, or none; owned by the menus.
const MenuItem *menus_find_item (const char *path);
// Number of items.
int menus_n_items ();

// Handler of (menu-path "path" "accelerator"): both strings are read and
// dropped.
int parse_menu_path (void *val1p, void *val2p);
