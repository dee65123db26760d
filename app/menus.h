#pragma once

// Menus: the item factories of the toolbox menu bar, the image window's
// popup, the file-type menus of the open and save dialogs and the popups of
// the layers, channels and paths pages; the items added at run time, the
// recent-files items, tear-offs, item-path translation and "menurc".
//
// Every item is also kept as a record by its full path, so the setters and
// the run-time items work when no X display is open; the factories are only
// built when the toolkit has a display.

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

// What the menus keep of one item (menus_find_item refreshes the widget,
// sensitivity and state from the shown item).
struct MenuItem
{
  char *path;
  char *accelerator;
  MenuItemCallback callback;
  gpointer callback_data;
  gboolean sensitive;
  GtkWidget *widget;         // the item in a shown menu, or none
  gboolean active;           // the check state of a check item
  gboolean toggle;           // a check item
  gboolean runtime;          // made by menus_create_items
};

// One row of a static menu table: the item factory's entry with the
// factory-relative path, and an item type "<Tearoff>", "<Branch>",
// "<Separator>", "<ToggleItem>" or none for a plain item.  Callbacks take
// (widget, callback data, action).
struct MenuTableEntry
{
  const char *path;
  const char *accelerator;
  GtkItemFactoryCallback callback;
  guint action;
  const char *item_type;
};

// The tables of the seven factories, each with its count.
extern const MenuTableEntry toolbox_entries[];
extern const int n_toolbox_entries;
extern const MenuTableEntry toolbox_end_entries[];
extern const int n_toolbox_end_entries;
extern const MenuTableEntry image_entries[];
extern const int n_image_entries;
extern const MenuTableEntry load_entries[];
extern const int n_load_entries;
extern const MenuTableEntry save_entries[];
extern const int n_save_entries;
extern const MenuTableEntry layers_entries[];
extern const int n_layers_entries;
extern const MenuTableEntry channels_entries[];
extern const int n_channels_entries;
extern const MenuTableEntry paths_entries[];
extern const int n_paths_entries;

// Any item-factory callback as the entry's callback type.
template <typename Function>
inline GtkItemFactoryCallback menus_callback (Function function)
{
  return reinterpret_cast<GtkItemFactoryCallback> (function);
}

// Getters, one per factory; either output may be absent (both are none
// without an X display).  The first call of any builds all menus; the
// menus own the widgets and groups, and a menu destroyed by its user (an
// option menu showing it) is made again on the next call.
void menus_get_toolbox_menubar (GtkWidget **menubar, GtkAccelGroup **accel_group);
void menus_get_image_menu (GtkWidget **menu, GtkAccelGroup **accel_group);
void menus_get_load_menu (GtkWidget **menu, GtkAccelGroup **accel_group);
void menus_get_save_menu (GtkWidget **menu, GtkAccelGroup **accel_group);
void menus_get_layers_menu (GtkWidget **menu, GtkAccelGroup **accel_group);
void menus_get_channels_menu (GtkWidget **menu, GtkAccelGroup **accel_group);
void menus_get_paths_menu (GtkWidget **menu, GtkAccelGroup **accel_group);

// Creates one item per entry (the texts are copied) in the factory that the
// path's prefix names.  An item of a path that exists already is replaced.
// Submenus of "<Image>" open with a tear-off, and the File menu of
// "<Image>" keeps its separator, Close and Quit last.
void menus_create_items (const MenuItemEntry *entries, int n_entries);
// Adds the tool-table row's menu path and accelerator to "<Image>".
struct ToolInfo;
void menus_add_tool_item (ToolInfo *tool);
// Removes the item of that path from every menu.
void menus_delete_entry (const char *path);

// Sets the sensitivity of the item of that full path; an unknown path logs
// the warning "Unable to set sensitivity for menu which doesn't exist:\n%s".
void menus_set_sensitive (const char *path, gboolean sensitive);
// The same for the menu name (such as "<Image>") and a path inside it
// (such as "/Filters/Repeat last").
void menus_set_sensitive_in_factory (const char *menu_name, const char *path,
                                     gboolean sensitive);
// Sets the state of the check item of that full path; a change activates
// the item, which runs its command.  A missing or plain item logs the
// warning "Unable to set state for menu which doesn't exist:\n%s\n".
void menus_set_state (const char *path, gboolean state);
void menus_set_state_in_factory (const char *menu_name, const char *path, gboolean state);
// The item of that path, or none; owned by the menus.  Does not build them.
const MenuItem *menus_find_item (const char *path);
// Number of kept items.
int menus_n_items ();

// Item path to label path: the program's catalogue, else the plug-ins'
// catalogue under "<Image>", then under "<Toolbox>"; else the path itself.
// The text is not the caller's (the toolkit's translate-function form).
char *menus_translate (const char *path, gpointer data);

// Puts a file name on top of the recent-files list (the text is copied); a
// name already in the list changes nothing.
void menus_last_opened_add (const char *filename);
// The recent-file names, newest first; owned by the menus.
int menus_last_opened_count ();
const char *menus_last_opened_get (int index);
// Opens the recent file of the action's index.
void menus_last_opened_cmd_callback (GtkWidget *widget, gpointer data, guint action);
// The callback of every tear-off item.
void menus_tearoff_cmd_callback (GtkWidget *widget, gpointer data, guint action);

// At exit: writes "menurc", forgets every item and destroys the menus.
void menus_quit ();

// Handler of (menu-path "path" "accelerator"): both strings are read and
// dropped; accelerators live in "menurc".
int parse_menu_path (void *val1p, void *val2p);
