#pragma once

// What the image windows and the dialogs ask of the menus, which stand
// above them (app/menus.h): the menus they pop up and the sensitivity and
// state of the items.  Filled at start-up; unset, there are no menus: a
// getter leaves its outputs as they are and every setter is nothing.

#include <gtk/gtk.h>

struct MenuHooks
{
  // menus_get_image_menu, menus_get_layers_menu, menus_get_channels_menu
  // and menus_get_paths_menu.
  void (*get_image_menu) (GtkWidget **menu, GtkAccelGroup **accel_group);
  void (*get_layers_menu) (GtkWidget **menu, GtkAccelGroup **accel_group);
  void (*get_channels_menu) (GtkWidget **menu, GtkAccelGroup **accel_group);
  void (*get_paths_menu) (GtkWidget **menu, GtkAccelGroup **accel_group);
  // The menus hold an item of that full path (menus_find_item).
  gboolean (*has_item) (const char *path);
  // menus_set_sensitive_in_factory and menus_set_state_in_factory.
  void (*set_sensitive_in_factory) (const char *menu_name, const char *path,
                                    gboolean sensitive);
  void (*set_state_in_factory) (const char *menu_name, const char *path, gboolean state);
};
extern MenuHooks menu_hooks;

// Sets the sensitivity or the check state of the image menu's item of that
// path (such as "/File/Close") when the menus hold it: a host may leave
// items out, and a flush must not flood the user with messages about
// missing ones.
void vdisplay_menu_set_sensitive (const char *path, gboolean sensitive);
void vdisplay_menu_set_state (const char *path, gboolean state);
